/*
 * Keeps a scrolling history of input level, output level and gain, with one ring entry per pixel
 * column. refreshGraph() moves new points from the processor's queues into the three rings and has
 * just the new columns drawn, unless fullRedraw asks for the whole image. A movable separator
 * divides the gain area above from the level area below, and both vertical scales are derived from
 * it. Moving the separator or resizing the view therefore sets fullRedraw.
 */
#include "ui/effects/dynamics/HistoryGraph.h"

#include "effects/dynamics/LumetraAP.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <cmath>
#include <utility>

namespace
{
// A stored setting can hold any kind of value: one that is neither a number nor a bool, or is not
// finite, gives the default, and the rest is limited to the allowed range. NaN needs its own test
// because it would pass through jlimit unchanged.
float clampedSeparator(const juce::var& stored)
{
    const double v = stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool()
                         ? (double) stored
                         : (double) HistoryGraph::defaultSeparator;
    if (! std::isfinite(v))
        return HistoryGraph::defaultSeparator;
    return juce::jlimit(HistoryGraph::minSeparator, HistoryGraph::maxSeparator, (float) v);
}
} // namespace

//==== Zoom button ====================================================================================
HistoryGraph::ZoomButton::ZoomButton(LumetraAP* p) : processor(p)
{
    setMouseCursor(juce::MouseCursor::UpDownLeftRightResizeCursor);
}

// The drag adds its whole distance to this starting value, so rounding or limiting in one event
// doesn't carry over into the next.
void HistoryGraph::ZoomButton::mouseDown(const juce::MouseEvent&)
{
    if (processor != nullptr)
        zoomAtPress = processor->historyZoom.load();
}

void HistoryGraph::ZoomButton::mouseDrag(const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;
    const float dx = (float) e.getDistanceFromDragStartX(), dy = (float) e.getDistanceFromDragStartY();
    // Right and up raise the zoom by 50 per pixel: 10 px right and 4 px up add 700.
    processor->historyZoom.store(juce::jlimit(minZoom, maxZoom, zoomAtPress + 50.0f * dx - 50.0f * dy));
    repaint();
}

void HistoryGraph::ZoomButton::paint(juce::Graphics& g)
{
    auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel());
    if (sheet == nullptr || processor == nullptr)
        return;
    const float w = (float) getWidth();
    const float z = processor->historyZoom.load();
    // Half the icon's side, growing with the zoom: at a width of 22 a zoom of 100 gives 5.5 px and
    // one of 2100 about 10.6 px.
    const float h = 0.25f * w + 0.23f * w * (z - 100.0f) / 2000.0f;
    if (h <= 0.0f)
        return;
    sheet->zoomInIcon.drawWithin(g, { w / 2.0f - h, w / 2.0f - h, 2.0f * h, 2.0f * h },
                                 juce::RectanglePlacement::stretchToFit, 1.0f);
}

//==== The view =======================================================================================
HistoryGraph::HistoryGraph(LumetraAP* p) : processor(p), zoomButton(p)
{
    inRing.insertMultiple(0, minLevel, historyLength);
    outRing.insertMultiple(0, minLevel, historyLength);
    gainRing.insertMultiple(0, 1.0f, historyLength);

    addAndMakeVisible(zoomButton);
    infoButton.setTooltip("info");
    infoButton.setClickingTogglesState(true);
    for (int id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId })
        infoButton.setColour(id, juce::Colours::lightblue);
    for (int id : { juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        infoButton.setColour(id, juce::Colours::white);
    infoButton.onClick = [this] { repaint(); };
    addAndMakeVisible(infoButton);

    if (processor != nullptr)
    {
        // Restoring the toggle without a notification keeps onClick from running during
        // construction.
        infoButton.setToggleState((bool) processor->getSetting("infoEnabled", true), juce::dontSendNotification);
        separator = clampedSeparator(processor->getSetting("graph_separator_prop", defaultSeparator));
    }
    setOpaque(true);
}

HistoryGraph::~HistoryGraph()
{
    // Dropped first, so that no click callback can reach a view that is being torn down.
    infoButton.onClick = nullptr;
    if (processor != nullptr)
    {
        processor->setSetting("infoEnabled", infoButton.getToggleState());
        processor->setSetting("graph_separator_prop", separator);
    }
}

float HistoryGraph::ringValue(const juce::Array<float>& ring, int index) noexcept
{
    return index >= 0 && index < ring.size() ? ring.getUnchecked(index) : 0.0f;
}

// The newest entry lies just before the write position: with 400 entries and a write position of 0
// it is 399.
int HistoryGraph::newestIndex() const noexcept
{
    return historyLength > 0 ? (writePosition - 1 + historyLength) % historyLength : 0;
}

// Both areas change size with the separator, so columns already drawn no longer fit and the whole
// image is marked for redrawing.
void HistoryGraph::setSeparator(float proportion)
{
    separator = std::isfinite(proportion) ? juce::jlimit(minSeparator, maxSeparator, proportion) : defaultSeparator;
    fullRedraw = true;
}

// The level area keeps 10 px clear at both ends: a height of 300 with the separator at 0.5 gives a
// top of 160 and a span of 130.
float HistoryGraph::getLevelTop() const noexcept { return separator * (float) getHeight() + 10.0f; }
float HistoryGraph::getLevelSpan() const noexcept { return (float) getHeight() - getLevelTop() - 10.0f; }

float HistoryGraph::levelToY(float db) const noexcept
{
    if (! std::isfinite(db))
        db = minLevel;
    // The exponent 2/3 undoes the power of 1.5 that CurveGraph uses for its axes. A level at half
    // of minLevel sits about 63 % of the way down.
    return getLevelTop() + std::pow(juce::jlimit(0.0f, 1.0f, db / minLevel), 2.0f / 3.0f) * getLevelSpan();
}

float HistoryGraph::gainToY(float db) const noexcept
{
    const float line = separator * (float) getHeight();
    // The range of +60 to -60 dB runs downwards, with 0 dB in the middle: for a line at 150, +60
    // dB is at y = 4, 0 dB at 69 and -60 dB at 134. NaN fails the comparison and lands at the
    // bottom.
    const float f = db >= -60.0f ? 1.0f - (juce::jmin(db, 60.0f) + 60.0f) / 120.0f : 1.0f;
    return juce::jlimit(0.0f, line, f * (line - 20.0f) + 4.0f);
}

bool HistoryGraph::isHostPlaying() const
{
    const auto position = sharedData->getPlayHead().getPosition();
    return position.hasValue() && position->getIsPlaying();
}

// Holding a button stops the picture so that it can be read; a host that isn't playing, or gives
// no position, stops it too.
bool HistoryGraph::isFrozen() const { return isMouseButtonDown() || ! isHostPlaying(); }

//==== Reading the queues =============================================================================
void HistoryGraph::updateBandPosition()
{
    // This view is the level queue's only reader: it drains it and keeps the newest value.
    if (auto queue = processor->levelDbQueue)
        while (queue->getNumReady() > 0)
        {
            float v = 0.0f;
            queue->readFrom(&v, 1);
            if (std::isfinite(v))
                bandLevelDb = v;
        }
    const float linear = std::pow(10.0f, bandLevelDb / 20.0f);
    // -30 dB gives r = 0.5 and a position of 0.8. The limits on r keep the position between 0.72
    // and about 0.9.
    const float r = linear > 0.0f
                        ? juce::jlimit(0.1f, 0.99f, (juce::jmax(20.0f * std::log10(linear), -100.0f) + 60.0f) / 60.0f)
                        : 0.1f;
    bandPosition = 0.7f + 0.2f * r;
}

void HistoryGraph::refreshGraph()
{
    const int w = getWidth(), h = getHeight();
    if (processor == nullptr || w <= 0 || h <= 0 || ! RefreshReadiness::isReady(*this, true))
        return;
    const bool frozen = isFrozen();
    // While frozen the history queues are not read; only a pending full redraw goes on, using what
    // the rings already hold.
    if (frozen && ! fullRedraw)
        return;

    auto inQueue = processor->historyInQueue;
    auto outQueue = processor->historyOutQueue;
    auto gainQueue = processor->historyGainQueue;
    // New points are taken in batches of at least ten, except when a full redraw runs anyway.
    const bool enough = inQueue != nullptr && inQueue->getNumReady() >= 10;
    if (! enough && ! fullRedraw)
        return;

    int n = 0;
    if (! frozen && historyLength > 0 && inQueue != nullptr && outQueue != nullptr && gainQueue != nullptr)
    {
        // Equal counts from the three queues keep each column's three values from one history point.
        const int waiting = juce::jmin(inQueue->getNumReady(), outQueue->getNumReady(), gainQueue->getNumReady());
        scratch.resize((size_t) juce::jmax(0, waiting));
        n = juce::jmin(waiting, historyLength);
        for (auto [queue, ring] : { std::pair { inQueue.get(), &inRing }, std::pair { gainQueue.get(), &gainRing },
                                    std::pair { outQueue.get(), &outRing } })
        {
            // All waiting points are read even when the ring is shorter, so the three queues stay
            // aligned. With 500 waiting and 400 columns, entries 100 to 499 are stored.
            queue->readFrom(scratch.data(), waiting);
            for (int k = 0; k < n; ++k)
                ring->set((writePosition + k) % historyLength, scratch[(size_t) (waiting - n + k)]);
        }
        writePosition = (writePosition + n) % historyLength;
    }
    updateBandPosition();

    int columns = n;
    // A full redraw covers every column of the image instead of just the n new ones.
    if (fullRedraw)
    {
        columns = history.getWidth();
        fullRedraw = false;
    }
    drawColumns(columns);
}

//==== Mouse and layout ===============================================================================
bool HistoryGraph::inSeparatorZone(juce::Point<int> p) const
{
    // The handle reaches 10 px to either side of the line within the left 30 px, and exists only
    // while the info button is on.
    return infoButton.getToggleState() && std::abs((float) p.y - separator * (float) getHeight()) < 10.0f && p.x < 30;
}

void HistoryGraph::mouseEnter(const juce::MouseEvent& e)
{
    mouseInside = true;
    mouseMove(e);
}

void HistoryGraph::mouseExit(const juce::MouseEvent&)
{
    mouseInside = false;
    repaint();
}

void HistoryGraph::mouseMove(const juce::MouseEvent& e)
{
    mouseInside = true;
    mousePosition = e.getPosition();
    repaint();
    setMouseCursor(inSeparatorZone(e.getPosition()) ? juce::MouseCursor::UpDownResizeCursor
                                                    : juce::MouseCursor::NormalCursor);
}

void HistoryGraph::mouseDown(const juce::MouseEvent& e)
{
    mousePosition = e.getPosition();
    // The zone is tested only at the press, so the drag goes on when the pointer leaves it.
    if (inSeparatorZone(e.getPosition()))
        separatorDrag = true;
}

void HistoryGraph::mouseDrag(const juce::MouseEvent& e)
{
    mousePosition = e.getPosition();
    if (! separatorDrag || getHeight() <= 0)
    {
        // A held button shows the read-out under the pointer.
        repaint();
        return;
    }
    setSeparator((float) e.y / (float) getHeight());
    // The panel lays the curve editor over the level area, which just moved.
    if (auto* parent = getParentComponent())
        parent->resized();
    repaint();
}

void HistoryGraph::resized()
{
    const int w = getWidth(), h = getHeight();
    // A view this small keeps its old image, rings and length.
    if (w < 30 || h < 30)
        return;
    history = history.rescaled(w, h, juce::Graphics::lowResamplingQuality);
    // One entry per column: the ring length, the image width and the three fills below must stay
    // equal.
    historyLength = w;
    inRing.clearQuick();
    outRing.clearQuick();
    gainRing.clearQuick();
    inRing.insertMultiple(0, minLevel, w);
    outRing.insertMultiple(0, minLevel, w);
    gainRing.insertMultiple(0, 0.0f, w);
    // A shorter ring must not be written or read past its end.
    writePosition = ((writePosition % historyLength) + historyLength) % historyLength;
    // The cleared rings are what the image shows from now on.
    fullRedraw = true;
    zoomButton.setBounds(w - 25, 3, 22, 22);
    infoButton.setBounds(w - 50, 4, 22, 22);
    repaint();
}
