/*
 * Keeps the last stretch of three debug signals in ring buffers as wide as the view and draws them
 * as scrolling curves. Painting drives the flow: unless the mouse holds the view, a paint first
 * empties the reader's queues into the traces and then draws them. The three traces share one
 * write position, which marks both the next slot to fill and the oldest value to draw. The frame
 * description names what the picture depends on, including whether new values are waiting.
 */
#include "ui/turntable/TurntableDebugView.h"

#include "framework/plugin/PluginViews.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/timecode/TimecodeReader.h"
#include "turntable/vinyl/VinylAdaptor.h"

#include <cmath>

// The processor's debug view maker: the engine asks for it through ViewMakers, so it never includes its view.
void TurntableDebugView::installMakers()
{
    using Of = VantorelProcessor;
    ViewMakers<PluginViews::DebugView>::set<Of>(
        [](Of& p) -> juce::Component* { return new TurntableDebugView(p.getDeck()); });
}

TurntableDebugView::TurntableDebugView(Turntable* d) : deck(d)
{
    setName("Turntable Debug");
    // The storage is reserved before setBounds(), which calls resized() at once and grows the
    // traces to 700 values, so that this first growth needs no new allocation.
    for (auto& trace : traces)
        trace.ensureStorageAllocated(traceCapacity);
    setAlwaysOnTop(true);
    setVisible(true);
    setOpaque(true);
    setBounds(10, 10, 700, 300);
}

TurntableDebugView::~TurntableDebugView() = default;

// A trace holds one value per pixel column. The write position has to stay below the width, as it
// indexes the traces: narrowing from 900 to 700 columns turns position 750 into 50. At width 0 it
// is set to 0, since a remainder by zero is undefined.
void TurntableDebugView::resized()
{
    const int width = juce::jmax(0, getWidth());
    for (auto& trace : traces)
        trace.resize(width);
    if (width > 0)
        writePosition %= width;
    else
        writePosition = 0;
}

void TurntableDebugView::mouseEnter(const juce::MouseEvent&) { frozen = true; }

void TurntableDebugView::mouseExit(const juce::MouseEvent&)
{
    frozen = false;
    readQueues();
    repaint();
}

void TurntableDebugView::readQueues()
{
    const int width = traces[0].size();
    // A width of at least 1 is needed by the remainders below.
    if (deck == nullptr || width < 1)
        return;
    auto& reader = deck->getVinylAdaptor().getReader();
    auto* first = reader.getDebugQueue(0);
    if (first == nullptr)
        return;
    // With 700 columns, write position 100 and 1000 values waiting, the start is (100 + 300) % 700
    // = 400, and the position after the read is (100 + 1000) % 700 = 400 as well.
    const int n = first->getNumReady();
    // More than the traces hold keeps only the newest width values: they are stored so that they end where
    // the write position then stands, and the oldest shown is the oldest kept.
    const int start = n > width ? (writePosition + n - width) % width : writePosition;
    for (int i = 0; i < numTraces; ++i)
        if (auto* queue = reader.getDebugQueue(i))
            queue->readToArray(&traces[(size_t) i], start);
    // The count from queue 0 moves the position for all three traces, so a column stands for the
    // same event in each as long as the queues are filled in step.
    writePosition = (writePosition + n) % width;
}

void TurntableDebugView::describeFrame(FrameSignature& frame)
{
    // The view's left and right edges count because paintFrame() derives its hues from them, so
    // moving the window changes the picture.
    frame.add(frozen).add(writePosition).add(getX()).add(getRight());
    if (deck == nullptr)
        return;
    // New values waiting in the reader's queue scroll the traces at the next paint.
    if (auto* first = deck->getVinylAdaptor().getReader().getDebugQueue(0))
        frame.add(! frozen && first->getNumReady() > 0);
}

void TurntableDebugView::paint(juce::Graphics& g)
{
    refreshColors();
    paintFrame(g);
    // Reading comes before drawing, so that values which have just arrived show in this same
    // paint.
    if (! frozen)
        readQueues();
    if (deck != nullptr)
        paintTraces(g);
    paintEdgeShading(g);
}

void TurntableDebugView::paintFrame(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const auto bounds = getLocalBounds().toFloat();
    const auto fill = findColour(StyleSheet::deepBackgroundColorId, true);

    // The view is declared opaque, so the corners outside the rounded rectangle must be painted
    // too.
    g.fillAll(fill.withAlpha(1.0f).darker(0.3f));
    g.setColour(fill);
    g.fillRoundedRectangle(bounds.reduced(1.0f), 4.0f);

    // The hue drifts with the window's place on its parent or the screen: 1500 pixels make a tenth
    // of the colour circle.
    const auto a = fill.withMultipliedBrightness(1.35f).withRotatedHue(static_cast<float>(getX()) / 15000.0f);
    const auto b = fill.withMultipliedBrightness(0.75f).withRotatedHue(static_cast<float>(getRight()) / 15000.0f);
    g.setGradientFill({ a, 0.2f * w, 0.2f * h, b, 0.9f * w, 0.9f * h, true });
    g.drawRoundedRectangle(bounds.reduced(1.5f), 4.0f, 1.5f);
    // The second outline swaps the two colours, so the light end of one line lies beside the dark
    // end of the other and the rim looks raised.
    g.setGradientFill({ b, 0.2f * w, 0.2f * h, a, 0.9f * w, 0.9f * h, true });
    g.drawRoundedRectangle(bounds.reduced(0.75f), 4.0f, 1.0f);
}

void TurntableDebugView::paintTraces(juce::Graphics& g)
{
    const int width = traces[0].size();
    const auto area = getLocalBounds().toFloat();
    if (width < 2 || area.getHeight() < 1.0f)
        return;

    for (int i = 0; i < numTraces; ++i)
    {
        const auto& trace = traces[(size_t) i];
        juce::Path path;
        // Empty sub-paths at 1 and -1 keep the scale at least that wide.
        path.startNewSubPath(0.0f, 1.0f);
        path.startNewSubPath(0.0f, -1.0f);
        // The write position is the oldest slot: with 700 columns and position 50, column 0 reads
        // slot 50 and column 699 reads slot 49, the newest.
        for (int j = 0; j < width; ++j)
        {
            auto v = trace[(writePosition + j) % width];
            // One infinite or undefined value would spoil the path's bounds, and with them the
            // scale of the whole curve.
            if (! std::isfinite(v))
                v = 0.0f;
            if (j == 0)
                path.startNewSubPath(0.0f, -v);
            else
                path.lineTo(static_cast<float>(j), -v);
        }
        // Each curve is stretched to its area on its own, so heights cannot be compared between
        // traces. A peak of 4 with nothing below -1 spans five units and puts zero at four fifths
        // of the area.
        const auto target = i < 2 ? area : area.withTrimmedTop(area.getHeight() / 2.0f);
        path.applyTransform(path.getTransformToScaleToFit(target, false));

        const auto colour = juce::Colour(traceBaseColour).withRotatedHue(0.2f * static_cast<float>(i));
        g.setColour(colour);
        g.strokePath(path, juce::PathStrokeType(1.5f));
        g.setFont(juce::Font(14.0f));
        g.drawText(juce::String(i), 10, 10 + 22 * i, 100, 20, juce::Justification::centredLeft, false);
    }

    g.setColour(juce::Colour(markerLineColour).withAlpha(0.25f));
    // Three quarters of the height is the middle of the lower half, which is where trace 2 has its
    // zero while its values stay within -1 and 1.
    const auto lineY = area.getHeight() * 0.75f;
    g.drawLine(0.0f, lineY, area.getWidth(), lineY, 1.0f);
}

void TurntableDebugView::paintEdgeShading(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto centre = area.getCentre();
    // The direction towards the middle of the view's monitor lights the edges that face it. Without a
    // display the view's own centre stands in, and every edge gets the same middle tone.
    auto toMonitor = juce::Point<float>();
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
        toMonitor = display->totalArea.getCentre().toFloat() - getScreenBounds().getCentre().toFloat();
    const auto length = toMonitor.getDistanceFromOrigin();
    // Without this test a view centred exactly on its monitor would divide by zero.
    if (length > 0.0f)
        toMonitor /= length;

    const auto panel = findColour(StyleSheet::panelColorId, true);
    const auto edgeColour = panel.withAlpha(0.1f);
    auto shadeFor = [&](juce::Point<float> normal) {
        // The dot product of two unit vectors runs from -1 to 1 and is mapped to a brightness from
        // 0 to 1. With the monitor's middle straight below, the bottom edge gets 1, the top edge 0
        // and both sides 0.5.
        const auto facing = normal.x * toMonitor.x + normal.y * toMonitor.y;
        return panel.withBrightness(juce::jlimit(0.0f, 1.0f, 0.5f + 0.5f * facing)).withAlpha(0.1f);
    };
    constexpr float band = 4.0f;
    const auto w = area.getWidth(), h = area.getHeight();

    g.setGradientFill({ edgeColour, centre.x, 0.0f, shadeFor({ 0.0f, -1.0f }), centre.x, band, false });
    g.fillRect(0.0f, 0.0f, w, band);
    g.setGradientFill({ edgeColour, centre.x, h, shadeFor({ 0.0f, 1.0f }), centre.x, h - band, false });
    g.fillRect(0.0f, h - band, w, band);
    g.setGradientFill({ edgeColour, 0.0f, centre.y, shadeFor({ -1.0f, 0.0f }), band, centre.y, false });
    g.fillRect(0.0f, 0.0f, band, h);
    g.setGradientFill({ edgeColour, w, centre.y, shadeFor({ 1.0f, 0.0f }), w - band, centre.y, false });
    g.fillRect(w - band, 0.0f, band, h);
}
