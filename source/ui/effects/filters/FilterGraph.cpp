/*
 * Plots a swept filter's magnitude response on an XY graph and offers two boxes for its character
 * and response type. A choice in a box is written to the processor; a change message from the
 * processor runs refreshUI(), which moves the boxes without sending a notification. cachedTopology
 * holds the character the response-type list was last built for. Before each drawing the response
 * curve is recomputed and the level range adjusted, because that range sets the vertical scale
 * shared by the curve, the Y parameter and the grid.
 */
#include "ui/effects/filters/FilterGraph.h"

#include "effects/dynamics/Swerlin.h"
#include "framework/util/ValueRanges.h"
#include "ui/effects/filters/FilterTypeBox.h"
#include "ui/effects/filters/FrequencyGrid.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

FilterGraph* SwerlinProcessor::createFilterGraph() { return new FilterGraph(this); }

namespace
{
using FilterTypeBox::indexOfId;
using FilterTypeBox::Item;
using FilterTypeBox::morphTypes;
using FilterTypeBox::selectedId;
using FilterTypeBox::standardTypes;

// Each id is the engine's topology number plus one, since a JUCE combo box reserves id 0 for no
// selection: "Clean" with id 14 selects topology 13.
constexpr Item characters[] = { { "Clean", 14 },    { "Analog", 2 },  { "Morph", 19 },          { "Metamorph", 15 },
                                { "Warm", 3 },      { "Harsh", 8 },   { "Vintage Ladder", 12 }, { "Fat Ladder", 13 },
                                { "Metallic", 11 }, { "Mirror", 17 }, { "Harmonic", 9 },        { "Formant", 16 } };
// Here the ids are the filter type values themselves, so a selected id goes to setFilterType()
// without an offset.
constexpr Item constructionTypes[] = { { "LP", LP },           { "HP", HP },     { "BP", BP },
                                       { "Notch", Notch },     { "Peak", Peak }, { "LShelf", LowShelf },
                                       { "HShelf", HighShelf } };

// The base image may be smaller than the graph (it is capped): drawing is in graph coordinates.
juce::AffineTransform toImage(const juce::Image& image, int w, int h)
{
    return juce::AffineTransform::scale((float) image.getWidth() / (float) juce::jmax(1, w),
                                        (float) image.getHeight() / (float) juce::jmax(1, h));
}

} // namespace

//==== Construction ===================================================================================
FilterGraph::FilterGraph(SwerlinProcessor* p)
    : XY_Graph(p, 2, 3), spectrumView(p != nullptr ? &p->analyser : nullptr), processor(p)
{
    setName("Magnitude");

    fftButton.setTooltip("FFT options");
    fftButton.setClickingTogglesState(true);
    fftButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::lightgrey);
    fftButton.setToggleState(false, juce::dontSendNotification);
    addAndMakeVisible(fftButton);
    // The options panel opens at the button's right edge and follows its toggle state; it is
    // raised without taking the keyboard focus.
    fftButton.onClick = [this] {
        auto& panel = spectrumView.options;
        panel.setBounds(fftButton.getRight(), fftButton.getY(), 170, 200);
        panel.setVisible(fftButton.getToggleState());
        panel.toFront(false);
    };

    addChildComponent(spectrumView.options);
    spectrumView.options.onOptionsChanged = [this](int type, int colour) { onOptionsChanged(type, colour); };

    setMouseCursor(juce::MouseCursor::DraggingHandCursor);

    addAndMakeVisible(topologyBox);
    fillTopologyBox();
    topologyBox.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    // The notification arrives once the graph is built and fills the response-type list.
    if (processor != nullptr)
        topologyBox.setSelectedId(characterInForce() + 1, juce::sendNotificationAsync);
    topologyBox.onChange = [this] { onTopologyChosen(); };

    addChildComponent(responseTypeBox);
    FilterTypeBox::addTypes(responseTypeBox, constructionTypes);
    responseTypeBox.onChange = [this] { onResponseTypeChosen(); };

    linkXY(p, SwerlinProcessor::freqIndex, SwerlinProcessor::resIndex);
    showIndicators = true;
    setWantsKeyboardFocus(false);

    // The grids follow the info button only while the graph is large enough to show them.
    infoButton.onClick = [this] {
        updateShowInfo();
        repaint();
    };
    if (processor != nullptr)
        processor->addChangeListener(this);
    infoButton.setVisible(infoButtonAllowed);
    refreshUI();
}

FilterGraph::~FilterGraph()
{
    // The callbacks capture this, so they are dropped and running fades cancelled before the
    // members go; leaving the processor's listener list stops change messages from reaching a dead
    // graph.
    topologyBox.onChange = nullptr;
    responseTypeBox.onChange = nullptr;
    spectrumView.options.onOptionsChanged = nullptr;
    animator.cancelAllAnimations(false);
    if (processor != nullptr)
        processor->removeChangeListener(this);
}

void FilterGraph::fillTopologyBox()
{
    for (const auto& item : characters)
        topologyBox.addItem(item.name, item.id);
}

void FilterGraph::setFilter(SwerlinProcessor* p)
{
    // Returning early for the same processor avoids a needless round of listener changes. A null
    // processor is accepted: refreshUI() then does nothing.
    if (p == processor)
        return;
    if (processor != nullptr)
        processor->removeChangeListener(this);
    processor = p;
    if (processor != nullptr)
        processor->addChangeListener(this);
    refreshUI();
}

// Without a processor the result is -1, which becomes box id 0, no selection, once one is added.
int FilterGraph::characterInForce() const { return processor != nullptr ? processor->filter.getTopologyInForce() : -1; }

//==== Selectors ======================================================================================
void FilterGraph::refreshUI()
{
    if (processor == nullptr || ! RefreshReadiness::isReady(*this, true))
        return;

    // A second change within one block replaces the pending character: the box follows the pending one.
    const int t = characterInForce();
    if (t != cachedTopology)
    {
        cachedTopology = t;
        // No notification here, because it would run onTopologyChosen() and set the engine's own
        // character again as if the user had picked it. topologyChanged() is therefore called
        // directly.
        topologyBox.setSelectedId(t + 1, juce::dontSendNotification);
        topologyChanged();
    }

    const int type = processor->filter.getFilterType();
    // Moves the selection only if the list offers the engine's type; otherwise the box keeps what
    // it shows.
    if (responseTypeBox.getNumItems() > 0 && selectedId(responseTypeBox) != type)
        if (const int index = indexOfId(responseTypeBox, type); index >= 0)
        {
            responseTypeBox.selectedIndex = index;
            responseTypeBox.repaint();
        }

    if (processor->getEnabledParam().getParamValue() != 0.0f)
        getCanvas().refreshCanvas();
}

// Rebuilds the response-type list for the current character and settles on a type it contains. The
// engine's type wins if listed, then the box's earlier selection, then the list's default; a type
// that differs from the engine's is written back to it.
void FilterGraph::topologyChanged()
{
    if (processor == nullptr)
        return;
    // Both have to be read before clear(), which discards the items they refer to.
    const int remembered = selectedId(responseTypeBox);
    const int previousIndex = responseTypeBox.selectedIndex;
    responseTypeBox.clear();
    responseTypeBox.selectedIndex = -1;

    auto& filter = processor->filter;
    bool morph = false;
    // During a swap the active filter is still the old one, so the pending type decides which list
    // applies.
    if (filter.swapPending.load(std::memory_order_acquire))
        morph = filter.pendingType.load() == MetamorphFilterType || filter.pendingType.load() == MorphFilterType;
    else
        morph = filter.activeSupportsMorphTypes();
    if (morph)
        FilterTypeBox::addTypes(responseTypeBox, morphTypes);
    else
        FilterTypeBox::addTypes(responseTypeBox, standardTypes);
    const int fallback = morph ? (int) LpBpHp : (int) LP;

    const int type = filter.getFilterType();
    int chosen = fallback;
    if (indexOfId(responseTypeBox, type) >= 0)
        chosen = type;
    else if (remembered >= 1 && indexOfId(responseTypeBox, remembered) >= 0)
        chosen = remembered;
    responseTypeBox.selectedIndex = indexOfId(responseTypeBox, chosen);
    if (responseTypeBox.selectedIndex != previousIndex)
        responseTypeBox.repaint();

    // Skipped when the engine already has this type, so merely rebuilding the list sends it no
    // change.
    if (chosen >= 1 && chosen != type)
        processor->setFilterType(chosen);
}

void FilterGraph::onTopologyChosen()
{
    if (processor == nullptr)
        return;
    // Set before the engine is told, so that refreshUI() sees no difference for this character and
    // does not rebuild the list a second time.
    cachedTopology = topologyBox.getSelectedId() - 1;
    processor->setTopology(cachedTopology);
    topologyChanged();
    refreshUI();
}

void FilterGraph::onResponseTypeChosen()
{
    // If the character has changed since the list was built, the choice belongs to an outdated
    // list and is ignored.
    if (processor == nullptr || cachedTopology != characterInForce())
        return;
    processor->setFilterType(selectedId(responseTypeBox));
    refreshUI();
}

void FilterGraph::onOptionsChanged(int type, int colour)
{
    spectrumView.diffDisplay = type == 2 ? 1 : 0;
    const auto c = findColour(StyleSheet::textColorId);
    const float w = (float) getWidth();
    if (colour == 0)
    {
        // Both ends are transparent, so the spectrum fades out towards the sides. Colour 0 turns
        // the hue across the width; other values use the text colour, strongest in the middle.
        juce::ColourGradient g(c.withRotatedHue(0.0f).withAlpha(0.0f), 0.0f, 0.0f,
                               c.withRotatedHue(0.95f).withAlpha(0.0f), w, 0.0f, false);
        for (float at : { 0.2f, 0.4f, 0.6f, 0.8f })
            g.addColour(at, c.withRotatedHue(at));
        spectrumView.setGradient(g);
    }
    else
    {
        juce::ColourGradient g(c.withAlpha(0.0f), 0.0f, 0.0f, c.withAlpha(0.0f), w, 0.0f, false);
        g.addColour(0.5, c);
        spectrumView.setGradient(g);
    }
}

void FilterGraph::changeListenerCallback(juce::ChangeBroadcaster*) { refreshUI(); }

//==== Axes ===========================================================================================
float FilterGraph::pixelXToParam(float px)
{
    const float position = juce::jlimit(0.0f, 1.0f, px / (float) juce::jmax(1, getWidth()));
    auto* x = paramX.get();
    if (x == nullptr)
        return position;
    // The plain frequency drawn at px, in the parameter's own range (which may be skewed otherwise).
    const float hz = convertSpectrumFullRange_Mel(20.0f, 20000.0f, position);
    const float v = juce::jlimit(0.0f, 1.0f, x->convertTo0to1(hz));
    return x->isInverted() ? 1.0f - v : v;
}

float FilterGraph::paramToPixelX(float v)
{
    auto* x = paramX.get();
    if (x == nullptr)
        return XY_Graph::paramToPixelX(v);
    v = juce::jlimit(0.0f, 1.0f, v);
    return frequencyToPixelX(x->convertFrom0to1(x->isInverted() ? 1.0f - v : v));
}

float FilterGraph::frequencyToPixelX(float hz) const
{
    return convertSpectrumNormalized_Mel(20.0f, 20000.0f, hz) * (float) getWidth();
}

// Keeps the divisor in levelToPixelY() away from zero: a span below 1 dB, or a reversed range, is
// replaced by 48 dB.
float FilterGraph::levelSpan() const noexcept
{
    const float span = maxDb - minDb;
    return span < 1.0f ? 48.0f : span;
}

// maxDb lies at y = 0 and minDb at the bottom edge. With a range of -24 to 24 dB and a height of
// 200, 12 dB is drawn at y = 50. Levels outside the range fall outside the graph, as nothing is
// clamped.
float FilterGraph::levelToPixelY(float db) const { return (1.0f - (db - minDb) / levelSpan()) * (float) getHeight(); }

float FilterGraph::pixelYToParam(float py)
{
    const float level = minDb + levelSpan() * (1.0f - py / (float) juce::jmax(1, getHeight()));
    // The Y parameter covers -24 to 24 dB whatever range is visible, so a level of 12 dB gives
    // 0.75. paramToPixelY() uses the same constants and has to change with this line.
    return juce::jlimit(0.0f, 1.0f, (level + 24.0f) / 48.0f);
}

float FilterGraph::paramToPixelY(float v) { return levelToPixelY(48.0f * v - 24.0f); }

//==== Level range ====================================================================================
FilterGraph::LevelRange FilterGraph::computeLevelRange() const
{
    LevelRange r;
    if (processor != nullptr)
        for (const float attenuation : processor->filter.responseCurveDb)
        {
            // The curve holds attenuation, positive for a cut, so its sign is turned to get
            // levels.
            r.top = juce::jmax(r.top, -attenuation);
            r.bottom = juce::jmin(r.bottom, -attenuation);
        }
    if (auto* y = paramY.get())
    {
        // Includes the modulation shown on the parameter and leaves 3 dB around the level: 0.75 is
        // 12 dB, so the range must reach from 9 to 15 dB.
        const float p = juce::jlimit(0.0f, 1.0f, y->getValue() + y->getVisualModValue());
        const float level = 48.0f * p - 24.0f;
        r.top = juce::jmax(r.top, level + 3.0f);
        r.bottom = juce::jmin(r.bottom, level - 3.0f);
    }
    // Adds a tenth of headroom, then widens a narrow range around its centre to 24 dB. A range of
    // -8 to 10 becomes -8 to 11.8, is still only 19.8 wide, and ends as -10.1 to 13.9.
    r.top += 0.1f * (r.top - r.bottom);
    if (r.top - r.bottom < 24.0f)
    {
        const float centre = 0.5f * (r.top + r.bottom);
        r.top = centre + 12.0f;
        r.bottom = centre - 12.0f;
    }
    return r;
}

void FilterGraph::followLevelRange(const LevelRange& computed)
{
    // While the button is held the scale stands still, since moving it would shift the levels
    // under the pointer during a drag. The hold is also rearmed here.
    if (isMouseButtonDown() || (computed.top == maxDb && computed.bottom == minDb))
    {
        holdCount = 10;
        return;
    }
    // From 10, five refreshes pass while the count falls to 5; after that the range moves at each
    // call until the hold is rearmed.
    if (holdCount >= 6)
    {
        --holdCount;
        return;
    }
    // Only the top follows: the curve never reaches below its floor, so the bottom stays where it started.
    maxDb = std::abs(maxDb - computed.top) < 0.01f ? computed.top : 0.9f * maxDb + 0.1f * computed.top;
}

//==== Drawing ========================================================================================
void FilterGraph::describeGraph(FrameSignature& frame)
{
    // The response, the level range while it follows it, and the spectrum behind them.
    frame.add(getWidth()).add(getHeight()).add(showInfo).add(maxDb).add(minDb).add(holdCount);
    frame.add(isMouseButtonDown()).add(spectrumView.framesRendered.load());
    if (processor == nullptr)
        return;
    // Recomputed before it is added, so a filter change shows up in this signature. The resolution
    // is one value per two pixels, as in refreshGraph().
    processor->refreshResponseCurve(getWidth() / 2);
    const auto& curve = processor->filter.responseCurveDb;
    frame.addValues(curve.data(), (int) curve.size());
    const auto range = computeLevelRange();
    frame.add(range.top).add(range.bottom);
}

void FilterGraph::refreshGraph()
{
    if (processor == nullptr || ! RefreshReadiness::isReady(*this, true))
        return;

    auto& image = getDrawingImage();
    refreshColors();
    image.clear(image.getBounds(), findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.33f));

    processor->refreshResponseCurve(getWidth() / 2);
    // Must precede the point loop, because levelToPixelY() reads the maxDb that this call may
    // move.
    followLevelRange(computeLevelRange());

    const auto& curve = processor->filter.responseCurveDb;
    const size_t n = curve.size();
    const float w = (float) getWidth(), h = (float) getHeight();
    curvePoints.clear();
    // The n points are spread evenly and the last lies on the right edge: with 4 values at width
    // 400 they fall at 100, 200, 300 and 400.
    for (size_t i = 0; i < n; ++i)
        curvePoints.push_back({ (float) (i + 1) / (float) n * w, levelToPixelY(-curve[i]) });

    juce::Graphics g(image);
    g.addTransform(toImage(image, getWidth(), getHeight()));
    drawCurve(g, w, h);
}

void FilterGraph::drawCurve(juce::Graphics& g, float w, float h)
{
    if (w < 20.0f || h < 10.0f || curvePoints.empty())
        return;

    juce::Path curve;
    curve.startNewSubPath(curvePoints.front());
    for (size_t i = 1; i < curvePoints.size(); ++i)
        curve.lineTo(curvePoints[i]);

    const auto c = findColour(StyleSheet::deepBackgroundColorId);
    // Moves the brightness by half its range and wraps it, so the line contrasts with the
    // background: 0.2 becomes 0.7 and 0.8 becomes 0.3.
    float brightness = c.getBrightness() + 0.5f;
    brightness -= std::floor(brightness);
    const auto line = c.withBrightness(brightness);

    // The fill hangs from the 0 dB line, so cuts and boosts read as areas below and above it.
    const float y0 = levelToPixelY(0.0f);
    juce::Path fill;
    fill.startNewSubPath(curvePoints.front().x, y0);
    for (const auto& point : curvePoints)
        fill.lineTo(point);
    fill.lineTo(curvePoints.back().x, y0);
    fill.closeSubPath();

    const auto edge = line.withAlpha(0.4f).withRotatedHue(0.1f);
    juce::ColourGradient gradient(edge, 0.0f, 0.0f, edge, 0.0f, h, false);
    // The fill is transparent at the 0 dB line and denser away from it. If that line lies at or
    // beyond an edge, the gradient's stop at that edge becomes the transparent one.
    if (y0 > 1.0f && y0 < h - 1.0f)
        gradient.addColour(juce::jlimit(0.01, 0.99, (double) (y0 / h)), line.withAlpha(0.0f));
    else if (y0 <= 1.0f)
        gradient.setColour(0, line.withAlpha(0.0f));
    else
        gradient.setColour(gradient.getNumColours() - 1, line.withAlpha(0.0f));
    g.setGradientFill(gradient);
    g.fillPath(fill);

    juce::ColourGradient stroke(line, w * 0.5f, h * 0.5f, line.withRotatedHue(0.2f).withAlpha(0.2f), 0.0f, 0.0f, true);
    stroke.addColour(0.7, line.withAlpha(0.8f));
    g.setGradientFill(stroke);
    g.strokePath(curve, juce::PathStrokeType(1.5f));
}

void FilterGraph::paintInfo(juce::Graphics& g)
{
    spectrumView.paintOn(g);
    refreshColors();
    const auto text = findColour(StyleSheet::textColorId);
    const float w = (float) getWidth(), h = (float) getHeight();

    if (showInfo)
        FrequencyGrid::paint(
            g, text, w, h, maxDb, [this](float hz) { return frequencyToPixelX(hz); },
            [this](float db) { return levelToPixelY(db); });

    // A backdrop for the info button; nothing to back while the button is hidden.
    if (infoButtonAllowed)
    {
        g.setColour(findColour(StyleSheet::deepBackgroundColorId));
        g.fillRoundedRectangle(infoButton.getBounds().withPosition(0, 0).toFloat(), 8.0f);
    }
}

//==== Layout and pointer =============================================================================
void FilterGraph::updateShowInfo()
{
    // The grid needs all of these conditions, so this is evaluated again after a resize as well as
    // after a click on the button.
    showInfo = infoButtonAllowed && getWidth() >= minInfoSize && getHeight() >= minInfoSize
               && infoButton.getToggleState();
}

void FilterGraph::resized()
{
    updateShowInfo();
    infoButton.setVisible(infoButtonAllowed);
    spectrumView.setSize(getWidth(), getHeight());
    XY_Graph::resized();

    // The spectrum's options stay unreachable: the button is placed, and kept hidden.
    fftButton.setBounds(infoButton.getRight(), infoButton.getY(), 20, 20);
    fftButton.setVisible(false);

    // The boxes are laid out from the right edge inwards: at width 700 the type box starts at 665
    // and the character box at 545.
    responseTypeBox.setBounds(getWidth() - 35, 2, 35, 24);
    topologyBox.setBounds(responseTypeBox.getX() - 120, 2, 120, 24);
}

void FilterGraph::mouseEnter(const juce::MouseEvent&)
{
    responseTypeBox.toFront(false);
    if (fadeCombos)
    {
        animator.fadeIn(&responseTypeBox, 250);
        animator.fadeIn(&topologyBox, 250);
    }
}

void FilterGraph::mouseExit(const juce::MouseEvent&)
{
    // Moving onto a child, such as one of the boxes, also counts as leaving the graph itself.
    // Checking the children too keeps the boxes from fading under the pointer.
    if (fadeCombos && ! isMouseOver(true))
    {
        animator.fadeOut(&responseTypeBox, 1000);
        animator.fadeOut(&topologyBox, 1000);
    }
}
