/*
 * Turns pointer events into band selection and parameter changes, and converts between pixels,
 * plain values and normalised values. A press finds a band with bandAt(), setFocusedFilter() links
 * the two axes to that band's frequency and level parameters, and the base class then carries the
 * drag until release. A double click takes a band into use without starting a gesture of its own.
 * The display options are read from the processor's settings at construction, passed to the views
 * and analysers by onOptionsChanged(), and written back at destruction.
 */
#include "ui/effects/dynamics/ParaFreqGraph.h"

#include "effects/eq/BalvaneEQAP.h"
#include "framework/util/ValueRanges.h"
#include "ui/toolkit/MidiParamMenu.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>
#include <tuple>

namespace
{
const juce::Identifier displayKey { "fft_display" }, colourKey { "fft_color" }, lengthKey { "fft_length" };

// A band's frequency parameter comes first and its level parameter directly after it. Neither
// helper checks the band, so callers test it with validBand() or loop below getNumBands().
MidiParam* frequencyParam(BalvaneEQAP& eq, int band) { return eq.getMidiParam(BalvaneEQAP::firstBandParam(band)); }
MidiParam* levelParam(BalvaneEQAP& eq, int band) { return eq.getMidiParam(BalvaneEQAP::firstBandParam(band) + 1); }
bool validBand(BalvaneEQAP& eq, int band) { return band >= 0 && band < eq.getNumBands(); }

// The parameter menu with every id raised by base; ids outside 1 .. 9999 (the menu's own sub-menus use
// larger ones) would leave the raised range, so they get numbers of their own from the table.
juce::PopupMenu raisedCopy(const juce::PopupMenu& source, int base, int axis, std::vector<std::pair<int, int>>& table)
{
    juce::PopupMenu copy;
    for (juce::PopupMenu::MenuItemIterator it(source); it.next();)
    {
        auto item = it.getItem();
        // The recursion shares one table, so mapped ids stay unique across nested menus and across
        // both axes.
        if (item.subMenu != nullptr)
            item.subMenu = std::make_unique<juce::PopupMenu>(raisedCopy(*item.subMenu, base, axis, table));
        // With base 10000, id 5 becomes 10005. An id of 12000 goes into the table instead, and as
        // the first entry it becomes 1000000. Id 0 is left alone, since JUCE uses it for items
        // that return no choice.
        if (item.itemID > 0 && item.itemID < ParaFreqGraph::horizontalMenuBase)
            item.itemID += base;
        else if (item.itemID != 0)
        {
            table.emplace_back(axis, item.itemID);
            item.itemID = ParaFreqGraph::mappedMenuBase + (int) table.size() - 1;
        }
        copy.addItem(std::move(item));
    }
    return copy;
}
} // namespace

//==== Construction ===================================================================================
ParaFreqGraph::ParaFreqGraph(BalvaneEQAP* p)
    : XY_Graph(p, 1, 2), processor(p), graphOptions(&p->getOutputAnalyser()), inputView(&p->getInputAnalyser()),
      outputView(&p->getOutputAnalyser()), diffView(&p->getDifferenceAnalyser())
{
    setName("Magnitude");
    showIndicators = false;
    infoButton.setVisible(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    diffView.diffDisplay = 1;

    fftButton.setTooltip("info");
    fftButton.setClickingTogglesState(true);
    fftButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::lightgrey);
    fftButton.setToggleState(false, juce::dontSendNotification);
    addAndMakeVisible(fftButton);
    fftButton.onClick = [this] {
        // Placed at each click rather than once, because resized() moves the button.
        graphOptions.setBounds(fftButton.getRight() + 4, fftButton.getY(), 166, 200);
        graphOptions.setVisible(fftButton.getToggleState());
        graphOptions.toFront(false);
    };

    addChildComponent(graphOptions);
    graphOptions.onOptionsChanged = [this](int type, int colour) { onOptionsChanged(type, colour); };

    // All three options are filled in before onOptionsChanged() runs below, because it reads these
    // members as well as its arguments.
    graphOptions.type = readOption(processor->getSetting(displayKey.toString(), 1), 1);
    graphOptions.colour = readOption(processor->getSetting(colourKey.toString(), 2), 2);
    graphOptions.length = readOption(processor->getSetting(lengthKey.toString(), 1), 1);
    graphOptions.refreshUI();
    onOptionsChanged(graphOptions.type, graphOptions.colour);
}

ParaFreqGraph::~ParaFreqGraph()
{
    // graphOptions is declared before the three views and so outlives them during destruction; a
    // late callback would reach views that are already gone.
    graphOptions.onOptionsChanged = nullptr;
    processor->setSetting(displayKey.toString(), graphOptions.type);
    processor->setSetting(colourKey.toString(), graphOptions.colour);
    processor->setSetting(lengthKey.toString(), graphOptions.length);
}

int ParaFreqGraph::readOption(const juce::var& stored, int fallback)
{
    // A damaged settings file must not index past the three choices.
    const double v = stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool() ? (double) stored
                                                                                                : (double) fallback;
    // A stored 7 gives 2 and -3 gives 0. NaN, infinity and values that are not numbers, such as
    // text, give the fallback.
    return std::isfinite(v) ? juce::jlimit(0, 2, (int) v) : fallback;
}

//==== Selection ======================================================================================
void ParaFreqGraph::selectBand(BalvaneEQAP& eq, int band)
{
    // -1 is accepted and means no band. Selecting the band that is already selected changes
    // nothing and sends no message.
    if (band < -1 || band >= eq.getNumBands() || eq.selectedBand == band)
        return;
    if (band >= 0 && ! eq.getBand(band).set)
    {
        // Described first, so that its values mean what its character says (a bell's level in dB).
        eq.refreshBandParams(band);
        frequencyParam(eq, band)->setParamValue(1000.0f);
        auto& filter = eq.getBand(band);
        filter.set = true;
        filter.enabled = true;
        filter.needsResponseUpdate = true;
    }
    // Set before the message goes out, so that listeners asking for the selected band get the new
    // one.
    eq.selectedBand = band;
    eq.sendChangeMessage();
}

void ParaFreqGraph::setFocusedFilter(int band)
{
    // Because of this early return, a caller that needs the axes linked again for the same band
    // must reset focusedFilter first, as mouseDown() does.
    if (band == focusedFilter)
        return;
    focusedFilter = band;
    selectBand(*processor, band);
    if (onFocusChange)
        onFocusChange();
    // For -1 the axes stay linked to the parameters of the band focused before.
    if (validBand(*processor, band))
        linkXY(frequencyParam(*processor, band), levelParam(*processor, band));
    sendChangeMessage();
}

//==== Axes ===========================================================================================
float ParaFreqGraph::span() const noexcept
{
    const float s = displayTop - displayBottom;
    // A range under 1 dB counts as 48 dB, which keeps the divisions by span() away from zero.
    return s < 1.0f ? 48.0f : s;
}

float ParaFreqGraph::getGainforY(float y) const
{
    // The inverse of levelToPixelY(). With -24 to 24 dB shown on a height of 200, y = 50 gives -24
    // + 48 * 0.75 = 12 dB. The jmax covers a graph that has no height yet.
    return displayBottom + span() * (1.0f - y / (float) juce::jmax(1, getHeight()));
}

float ParaFreqGraph::levelToPixelY(float db) const
{
    return (1.0f - (db - displayBottom) / span()) * (float) getHeight();
}

float ParaFreqGraph::frequencyToPixelX(float hz) const
{
    return convertSpectrumNormalized_Mel(20.0f, 20000.0f, hz) * (float) getWidth();
}

float ParaFreqGraph::frequencyValueAt(MidiParam& frequency, float positionOnAxis)
{
    const float hz = convertSpectrumFullRange_Mel(20.0f, 20000.0f, juce::jlimit(0.0f, 1.0f, positionOnAxis));
    const float v = juce::jlimit(0.0f, 1.0f, frequency.convertTo0to1(hz));
    // An inverted parameter takes the mirrored value: 0.3 is returned as 0.7.
    return frequency.isInverted() ? 1.0f - v : v;
}

float ParaFreqGraph::pixelXToParam(float x)
{
    const float position = juce::jlimit(0.0f, 1.0f, x / (float) juce::jmax(1, getWidth()));
    // Only a band's frequency parameter is set from x; the axes are linked to one before any drag.
    if (auto* frequency = paramX.get())
        for (int b = 0; b < processor->getNumBands(); ++b)
            if (frequency == frequencyParam(*processor, b))
                return frequencyValueAt(*frequency, position);
    // Reached when no parameter is linked or the linked one is no band's frequency; the position
    // itself then serves as the value.
    return position;
}

// The parameter scale is fixed at 48 dB from -24 and does not follow the shown range: 12 dB gives
// 0.75, and a pointer above 24 dB stays at 1.
float ParaFreqGraph::pixelYToParam(float y) { return juce::jlimit(0.0f, 1.0f, (getGainforY(y) + 24.0f) / 48.0f); }

juce::Point<float> ParaFreqGraph::getFilterXY(int band, bool live)
{
    // An invalid band gives the origin, which cannot be told from a node in the top left corner,
    // so check the band where that matters.
    if (! validBand(*processor, band))
        return {};
    auto& frequency = *frequencyParam(*processor, band);
    auto& level = *levelParam(*processor, band);
    // The live point reads both parameters through getValue(), the other through getParamValue()
    // and getParamValueProp(). The two differ whenever those readings do, and drawBand() draws
    // both.
    const float hz = live ? frequency.convertFrom0to1(juce::jlimit(0.0f, 1.0f, frequency.getValue()))
                          : frequency.getParamValue();
    const float v = live ? level.getValue() : level.getParamValueProp();
    return { frequencyToPixelX(hz), levelToPixelY(48.0f * v - 24.0f) };
}

//==== Pointer ========================================================================================
int ParaFreqGraph::bandAt(juce::Point<float> p)
{
    // Bands are tried in index order and either of a band's two points counts, so where nodes
    // overlap the lowest index wins, even if another node is nearer.
    for (int b = 0; b < processor->getNumBands(); ++b)
        if (processor->getBand(b).set
            && (p.getDistanceFrom(getFilterXY(b, true)) <= hitRadius
                || p.getDistanceFrom(getFilterXY(b, false)) <= hitRadius))
            return b;
    return -1;
}

void ParaFreqGraph::mouseDown(const juce::MouseEvent& e)
{
    graphOptions.setVisible(false);
    fftButton.setToggleState(false, juce::dontSendNotification);
    // Reset so that setFocusedFilter() does its full work even when the same node is pressed
    // again. On a miss it stays -1 and mouseDrag() does nothing.
    focusedFilter = -1;

    const int hit = bandAt(e.position);
    if (hit < 0)
        return;

    setFocusedFilter(hit);
    // Read only after setFocusedFilter(), which has just linked them to the band that was hit.
    auto* x = paramX.get();
    auto* y = paramY.get();
    if (x != nullptr && y != nullptr)
    {
        // Each gesture is opened before its value changes. The press already sets both values, so
        // a node hit off centre moves to the pointer without a drag.
        x->startGesture();
        x->updateValue(pixelXToParam(e.position.x), true, 0.0);
        y->startGesture();
        y->updateValue(pixelYToParam(e.position.y), true, 0.0);
        gesturesStarted = true;
    }
    if (e.mods.isPopupMenu())
        showNodeMenu();
    sendChangeMessage();
}

void ParaFreqGraph::mouseDrag(const juce::MouseEvent& e)
{
    if (focusedFilter == -1 || ! gesturesStarted)
        return;
    XY_Graph::mouseDrag(e);
    sendChangeMessage();
}

void ParaFreqGraph::mouseUp(const juce::MouseEvent& e)
{
    if (gesturesStarted)
    {
        // Cleared first, so the base class gets one mouseUp for each press that started gestures.
        gesturesStarted = false;
        XY_Graph::mouseUp(e);
        return;
    }
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void ParaFreqGraph::mouseDoubleClick(const juce::MouseEvent& e)
{
    // p is the position along the mel axis and q the normalised level, both from 0 to 1.
    const float p = juce::jlimit(0.0f, 1.0f, e.position.x / (float) juce::jmax(1, getWidth()));
    const float q = pixelYToParam(e.position.y);
    focusedFilter = -1;

    for (int b = 0; b < processor->getNumBands(); ++b)
    {
        if (! processor->getBand(b).set)
            continue;
        const auto s = getFilterXY(b, false);
        const float bandPosition = s.x / (float) juce::jmax(1, getWidth());
        // The reach differs by axis: under 5 percent of the width, so under 20 pixels at a width
        // of 400, and at most 10 pixels in height. A band found here is only focused and no new
        // one is taken into use.
        if (std::abs(bandPosition - p) < 0.05f && std::abs(e.position.y - s.y) <= 10.0f)
        {
            focusedFilter = b;
            sendChangeMessage();
            return;
        }
    }

    int free = -1;
    // Stops at the first unused band; when all are in use, the double click changes nothing
    // further.
    for (int b = 0; b < processor->getNumBands() && free < 0; ++b)
        if (! processor->getBand(b).set)
            free = b;
    if (free < 0)
        return;

    // Described first, so that its level parameter holds a level in dB, as the axis means it.
    processor->refreshBandParams(free);
    // The band must be marked as set before selectBand() runs below. Otherwise selectBand() would
    // treat it as unused and put its frequency at 1 kHz, over the one clicked.
    auto& band = processor->getBand(free);
    band.set = true;
    band.enabled = true;
    band.needsResponseUpdate = true;
    auto& frequency = *frequencyParam(*processor, free);
    frequency.updateValue(frequencyValueAt(frequency, p), true, 0.0);
    levelParam(*processor, free)->setValue(q);
    // Set directly, without linking the axes; the next press on the node does that through
    // mouseDown().
    focusedFilter = free;
    selectBand(*processor, free);
    sendChangeMessage();
}

//==== Node menu ======================================================================================
juce::PopupMenu ParaFreqGraph::buildNodeMenu()
{
    // Mapped ids are indices into this table, so they are valid only for the menu built last.
    mappedMenuItems.clear();
    juce::PopupMenu menu;
    auto* x = paramX.get();
    auto* y = paramY.get();
    // Without two linked parameters the menu stays empty.
    if (x == nullptr || y == nullptr)
        return menu;
    menu.addSubMenu(x->getDisplayName().substring(0, 10),
                    raisedCopy(getMidiParamMenu(x, false), horizontalMenuBase, 0, mappedMenuItems), true,
                    std::unique_ptr<juce::Drawable>(), false, 1);
    menu.addSubMenu(y->getDisplayName().substring(0, 10),
                    raisedCopy(getMidiParamMenu(y, false), verticalMenuBase, 1, mappedMenuItems), true,
                    std::unique_ptr<juce::Drawable>(), false, 2);
    return menu;
}

void ParaFreqGraph::showNodeMenu()
{
    // The menu answers later, when the graph may have been deleted. The safe pointer is then null
    // and the answer is dropped.
    juce::Component::SafePointer<ParaFreqGraph> safe(this);
    buildNodeMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (auto* graph = safe.getComponent())
            FreqGraphMenuCallback(result, graph);
    });
}

void ParaFreqGraph::FreqGraphMenuCallback(int result, ParaFreqGraph* graph)
{
    if (graph == nullptr)
        return;
    int axis = -1, action = 0;
    // Undoes raisedCopy(): 10005 is action 5 on the horizontal axis, 20005 is action 5 on the
    // vertical one, and 1000002 is looked up as table entry 2. A dismissed menu returns 0, which
    // fits no range, so axis stays -1.
    if (result >= horizontalMenuBase && result < verticalMenuBase)
        axis = 0, action = result - horizontalMenuBase;
    else if (result >= verticalMenuBase && result < mappedMenuBase)
        axis = 1, action = result - verticalMenuBase;
    else if (result >= mappedMenuBase && result - mappedMenuBase < (int) graph->mappedMenuItems.size())
        std::tie(axis, action) = graph->mappedMenuItems[(size_t) (result - mappedMenuBase)];
    if (axis < 0)
        return;
    midiParamMenuCallback(action, axis == 0 ? graph->paramX.get() : graph->paramY.get(), graph);
}

//==== Options and layout =============================================================================
void ParaFreqGraph::onOptionsChanged(int type, int colour)
{
    for (auto* view : { &inputView, &outputView, &diffView })
    {
        view->options.type = graphOptions.type;
        view->options.colour = graphOptions.colour;
        view->options.length = graphOptions.length;
    }
    // The length is the analysers' resolution; the options panel sets only the one it shows.
    const float ms = FFTGraphView::GraphOptions::lengthMs[juce::jlimit(0, 2, graphOptions.length)];
    for (auto* analyser :
         { &processor->getInputAnalyser(), &processor->getOutputAnalyser(), &processor->getDifferenceAnalyser() })
        analyser->setResMs(ms, true);

    // Each type sets the fade only of the views that refreshGraph() paints for it; the others keep
    // the fade they had.
    if (type == 0)
        outputView.setFadeMultiple(0.9f);
    else if (type == 1)
    {
        inputView.setFadeMultiple(0.0f);
        outputView.setFadeMultiple(0.5f);
    }
    else if (type == 2)
        diffView.setFadeMultiple(0.85f);

    if (colour == 0)
    {
        const auto base = juce::Colours::purple.withSaturation(0.7f).withBrightness(0.45f);
        juce::ColourGradient g(base.withAlpha(0.0f), 0.0f, 0.0f, base.withRotatedHue(0.95f), 10.0f, 0.0f, false);
        // Each stop turns the hue by its own position, so the gradient runs through most of the
        // colour wheel.
        for (float at : { 0.2f, 0.4f, 0.6f, 0.8f })
            g.addColour(at, base.withRotatedHue(at));
        outputView.setGradient(g);
        diffView.setGradient(g);
    }
    else if (colour == 1)
    {
        const auto raised = StyleSheet::paletteColour(*this, StyleSheet::raisedColorId, juce::Colours::grey);
        const auto m = raised.withMultipliedSaturation(0.66f).withBrightness(0.6f);
        // Transparent at both ends, with one colour held from 5 to 95 percent.
        const auto mono = [&m](juce::Colour stop) {
            juce::ColourGradient g(m.withAlpha(0.0f), 0.0f, 0.0f, m.withAlpha(0.0f), 10.0f, 0.0f, false);
            g.addColour(0.05, stop);
            g.addColour(0.95, stop);
            return g;
        };
        inputView.setGradient(mono(m.withMultipliedBrightness(0.5f)));
        diffView.setGradient(mono(m.withMultipliedBrightness(0.5f)));
        outputView.setGradient(mono(m));
    }
    else if (colour == 2 && validBand(*processor, focusedFilter))
    {
        // The colour is that of the band focused at the time of this call. Without a valid focus
        // this branch is skipped and the views keep their gradients.
        const auto panel = StyleSheet::paletteColour(*this, StyleSheet::panelColorId, juce::Colours::black);
        const juce::ColourGradient g(processor->getBandColour(focusedFilter), 0.0f, 0.0f, panel, 0.0f, 100.0f, false);
        for (auto* view : { &inputView, &outputView, &diffView })
            view->setGradient(g);
    }
}

void ParaFreqGraph::resized()
{
    XY_Graph::resized();
    // refreshGraph() paints the views into the graph's image, so they are given the graph's full
    // size here.
    for (auto* view : { &inputView, &outputView, &diffView })
        view->setSize(getWidth(), getHeight());
    fftButton.setBounds(infoButton.getRight(), infoButton.getY(), 20, 20);
    fftButton.setVisible(getHeight() > 100);
}
