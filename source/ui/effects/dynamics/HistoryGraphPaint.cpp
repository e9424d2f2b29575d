// What the history strip draws: new columns scrolled into the history image, the output glow behind it and
// the information layer over it.
#include "ui/effects/dynamics/HistoryGraph.h"

#include "effects/dynamics/LumetraAP.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/PaintShine.h"

#include <array>
#include <cmath>

namespace
{
// A gradient's five stops: the top, just above the band, the band, just below it and the bottom.
void setStops(juce::ColourGradient& g, float pos, std::array<juce::Colour, 5> colours)
{
    // Each gradient in drawColumns() reuses one object, so the old stops have to go before the
    // next five are added.
    g.clearColours();
    const double p = (double) pos;
    // With pos at 0.72 the stops sit at 0, 0.69, 0.72, 0.75 and 1. A band near an edge pushes a
    // neighbour out of range: 0.98 gives 1.01, which the clamp below brings back to 1.
    const double at[5] = { 0.0, p - 0.03, p, p + 0.03, 1.0 };
    for (size_t i = 0; i < 5; ++i)
        g.addColour(juce::jlimit(0.0, 1.0, at[i]), colours[i]);
}

juce::Path closedToBottom(const juce::Path& line, float bottom)
{
    // The line runs from left to right, so the right edge of its bounds is its last point and the
    // left edge its first. Two corners at the bottom turn the open trace into a fillable area, and
    // the line itself stays open for stroking.
    juce::Path area(line);
    const auto bounds = line.getBounds();
    area.lineTo(bounds.getRight(), bottom);
    area.lineTo(bounds.getX(), bottom);
    area.closeSubPath();
    return area;
}

float levelDb(float level)
{
    // Linear level to dB with a floor: 0.5 gives about -6, while zero, negative and non-finite
    // levels give -100, so the logarithm is not taken of them.
    return level > 0.0f && std::isfinite(level) ? juce::jmax(20.0f * std::log10(level), -100.0f) : -100.0f;
}
} // namespace

void HistoryGraph::drawColumns(int columns)
{
    // Scrolls the image left by the number of new columns and draws just those at the right edge
    // from the rings. The last y of each trace is carried from call to call, so consecutive pieces
    // join up.
    const int iw = history.getWidth(), ih = history.getHeight();
    if (columns <= 0 || iw <= 0 || ih <= 0)
        return;
    // More new columns than the image is wide means a full redraw: nothing is left to scroll, and
    // the newest iw points are drawn.
    const int c = juce::jmin(columns, iw);
    if (c < iw)
        history.moveImageSection(0, 0, c, 0, iw - c, ih);
    // The scroll leaves the old pixels in the freed columns. The fills are partly transparent and
    // would build up over them if they were not cleared.
    history.clear({ iw - c, 0, c, ih });

    juce::Path in, out, gain;
    // The paths start one column before the new ones, where the previous call's last point has
    // been scrolled to. Its fills ended at that x, so the new areas continue there without
    // overlapping them.
    const float x0 = (float) (iw - c - 1);
    in.startNewSubPath(x0, lastInY);
    out.startNewSubPath(x0, lastOutY);
    gain.startNewSubPath(x0, lastGainY);
    for (int j = 0; j < c; ++j)
    {
        // The second modulo is needed because % keeps a negative sign in C++. With 500 points,
        // writePosition 10 and c = 3, the indices are 7, 8 and 9, the last being the newest point.
        // With c = 600 the first sum is -90, which wraps to 410. The -1 for an empty history reads
        // as 0 from each ring.
        const int index = historyLength > 0 ? ((historyLength - c + j + writePosition) % historyLength + historyLength)
                                                  % historyLength
                                            : -1;
        const float x = (float) (iw - c + j);
        // These members still hold the newest column's heights after the loop, ready as the
        // starting points of the next call.
        lastInY = levelToY(inputAt(index));
        lastOutY = levelToY(outputAt(index));
        lastGainY = gainToY(gainAt(index));
        in.lineTo(x, lastInY);
        out.lineTo(x, lastOutY);
        gain.lineTo(x, lastGainY);
    }

    const float pos = bandPosition;
    const float h = (float) ih;
    // The gradient spans the whole image height, not the height of a path, so the colour at a
    // given y matches between pieces drawn in different calls.
    juce::ColourGradient gradient(juce::Colours::black, 0.0f, 0.0f, juce::Colours::black, 0.0f, h, false);
    juce::Graphics g(history);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const juce::PathStrokeType stroke(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const auto deep = findColour(StyleSheet::deepBackgroundColorId);

    const auto k = findColour(StyleSheet::panelColorId).withRotatedHue(-0.07f).withMultipliedSaturation(0.8f);
    // The input area fades to full transparency at the bottom, which lets the glow that paint()
    // puts behind the image show through.
    setStops(gradient, pos,
             { k.withMultipliedBrightness(0.4f), k.withMultipliedBrightness(0.3f), k.withMultipliedBrightness(0.1f),
               k.withMultipliedBrightness(0.0f), deep.withAlpha(0.0f) });
    g.setGradientFill(gradient);
    g.fillPath(closedToBottom(in, h));
    setStops(gradient, pos,
             { k.withMultipliedBrightness(0.5f).withRotatedHue(0.1f).withLightness(0.8f),
               k.withMultipliedBrightness(0.9f).withRotatedHue(0.05f), k.withMultipliedBrightness(1.3f), k,
               k.withMultipliedBrightness(0.0f) });
    g.setGradientFill(gradient);
    g.strokePath(in, stroke);

    // The output area goes over the input area at half strength or less, so the input remains
    // visible through it. The gain trace is stroked last and lies over both.
    const auto m = findColour(StyleSheet::raisedColorId).withRotatedHue(0.02f).withAlpha(0.5f);
    setStops(gradient, pos,
             { m.withRotatedHue(-0.02f), m.withRotatedHue(-0.02f).withMultipliedBrightness(1.2f), m,
               m.withRotatedHue(0.07f).withMultipliedBrightness(0.4f).withAlpha(0.25f), deep.withAlpha(0.25f) });
    g.setGradientFill(gradient);
    g.fillPath(closedToBottom(out, h));
    const auto o = findColour(StyleSheet::raisedColorId).withRotatedHue(0.06f).withLightness(0.6f);
    setStops(gradient, pos,
             { o.withBrightness(0.8f).withRotatedHue(0.07f), o.withBrightness(0.8f).withRotatedHue(0.03f),
               o.withBrightness(1.0f), o.withBrightness(0.6f).withRotatedHue(-0.1f), deep.withAlpha(0.0f) });
    g.setGradientFill(gradient);
    g.strokePath(out, stroke);

    const auto accent = findColour(StyleSheet::accentColorId);
    // The gain gradient ends at the separator. The minimum of one pixel keeps its two end points
    // apart when the strip has almost no height.
    g.setGradientFill(juce::ColourGradient(accent, 0.0f, 0.0f,
                                           accent.withRotatedHue(0.1f).withMultipliedLightness(1.5f), 0.0f,
                                           juce::jmax(1.0f, separator * h), false));
    g.strokePath(gain, juce::PathStrokeType(0.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void HistoryGraph::describeFrame(FrameSignature& frame)
{
    // These values tell one frame from the next, so anything new that paint() depends on needs an
    // entry here too.
    frame.add(fullRedraw).add(writePosition).add(separator).add(bandPosition).add(infoButton.getToggleState());
    frame.add(isMouseButtonDown()).add(mouseInside).add(mousePosition.x).add(mousePosition.y).add(isHostPlaying());
    if (processor == nullptr)
        return;
    // The output level affects just the tint of the glow, so it is added in coarse steps rather
    // than exactly.
    frame.addQuantised(processor->getOutputNode().getOutputLevel(-1), 512.0);
    // New history points or a new band level move the picture at the next refresh.
    const auto inQueue = processor->historyInQueue;
    frame.add(inQueue != nullptr && inQueue->getNumReady() >= 10);
    const auto levels = processor->levelDbQueue;
    frame.add(levels != nullptr && levels->getNumReady() > 0);
}

void HistoryGraph::paint(juce::Graphics& g)
{
    // Refreshing comes first so that columns drawn from newly arrived points are already in the
    // image this call puts on screen.
    refreshGraph();
    refreshColors();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto deep = findColour(StyleSheet::deepBackgroundColorId);
    g.fillAll(deep);
    if (w < 1.0f || h < 1.0f || processor == nullptr)
        return;

    const float level = processor->getOutputNode().getOutputLevel(-1);
    // Maps -60 .. 0 dB to 0 .. 1 for the glow: a level of 0.1 is -20 dB and gives about 0.67.
    // Silence gives 0.
    const float r = level > 0.0f ? juce::jlimit(0.0f, 1.0f, (levelDb(level) + 60.0f) / 60.0f) : 0.0f;
    // The glow is transparent at the separator and at the bottom and strongest halfway between. A
    // louder output turns its hue by up to 0.1 and raises its lightness by up to 30 percent.
    juce::ColourGradient glow(deep.withAlpha(0.0f), 0.0f, separator * h, deep.withAlpha(0.0f), 0.0f, h, false);
    glow.addColour(0.5, findColour(StyleSheet::panelColorId)
                            .withBrightness(0.6f)
                            .withSaturation(0.7f)
                            .withRotatedHue(0.1f * r)
                            .withMultipliedLightness(1.0f + 0.3f * r)
                            .withAlpha(0.66f));
    g.setGradientFill(glow);
    g.fillAll();

    g.drawImageAt(history, 0, 0);
    paintInfo(g);
    paintShine(g, this);
}

void HistoryGraph::paintInfo(juce::Graphics& g)
{
    // Cleared before the early return, so a hidden layer leaves no stale read-outs behind.
    readouts.clear();
    const bool down = isMouseButtonDown();
    // Holding the mouse button shows the layer even when the "i" button is off.
    if (! infoButton.getToggleState() && ! down)
        return;
    const auto mouse = mousePosition;
    // While the host plays the columns move under the pointer, so the read-out then needs a held
    // button. With the host stopped, hovering is enough.
    if ((down || (! isHostPlaying() && mouseInside)) && mouse.x > 0)
        paintReadout(g, mouse.x);

    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour(findColour(StyleSheet::backgroundColorId).withAlpha(0.8f));
    g.fillRect(0.0f, 0.0f, w, juce::jmin(h, 22.0f));
    g.setFont(juce::Font(10.0f));

    const float line = separator * h;
    // The separator is a broad dark line with a small grip drawn at its left end, from x = 2 to
    // 18. It follows the read-out, so it covers the boxes where they meet.
    g.setColour(findColour(StyleSheet::deepBackgroundColorId));
    g.drawLine(0.0f, line, w, line, 6.0f);
    g.setColour(juce::Colours::lightblue.withAlpha(0.7f));
    g.drawLine(2.0f, line - 2.0f, 10.0f, line - 3.0f, 1.0f);
    g.drawLine(2.0f, line + 2.0f, 10.0f, line + 3.0f, 1.0f);
    g.drawLine(2.0f, line, 18.0f, line, 1.0f);
    g.drawLine(10.0f, line - 3.0f, 18.0f, line - 2.0f, 1.0f);
    g.drawLine(10.0f, line + 3.0f, 18.0f, line + 2.0f, 1.0f);
    paintGuides(g);
}

void HistoryGraph::paintReadout(juce::Graphics& g, int mouseX)
{
    // The same mapping as in drawColumns(), with the rightmost pixel on the newest point. At width
    // 400 and writePosition 10, x = 399 gives index 9, and x = 0 gives -390, which wraps to 110 in
    // a ring of 500.
    const int index = historyLength > 0
                          ? ((writePosition - getWidth() + mouseX) % historyLength + historyLength) % historyLength
                          : -1;
    g.setFont(juce::Font(12.0f));
    const auto text = findColour(StyleSheet::textColorId).withMultipliedBrightness(1.2f);
    const auto accent = findColour(StyleSheet::accentColorId).withMultipliedBrightness(1.2f);
    const auto box = findColour(StyleSheet::backgroundColorId).withAlpha(0.6f);
    struct Readout
    {
        juce::String prefix;
        float value, y;
        juce::Colour colour;
    };
    const Readout rows[] = { { "IN ", inputAt(index), levelToY(inputAt(index)), text },
                             { "OUT ", outputAt(index), levelToY(outputAt(index)), text },
                             { "GR ", gainAt(index), gainToY(gainAt(index)), accent } };
    const float mx = (float) mouseX;
    for (const auto& row : rows)
    {
        // Whole pixels keep the box, the dot and the text on the same row.
        const auto y = (float) (int) row.y;
        const auto label = row.prefix + juce::String(row.value, 1) + " dB";
        readouts.add(label);
        g.setColour(box);
        g.fillRoundedRectangle(mx + 3.0f, y, 80.0f, 20.0f, 6.0f);
        g.setColour(row.colour);
        g.fillEllipse(mx - 2.0f, y - 2.0f, 4.0f, 4.0f);
        g.drawText(label, juce::Rectangle<float>(mx + 3.0f, y, 80.0f, 20.0f), juce::Justification::centred, true);
    }
}

void HistoryGraph::paintGuides(juce::Graphics& g)
{
    const float w = (float) getWidth(), line = separator * (float) getHeight();
    const auto raised = findColour(StyleSheet::raisedColorId);
    const auto guide = [&](float y, float alpha) {
        g.setColour(raised.withAlpha(alpha));
        g.drawHorizontalLine((int) y, 4.0f, w - 4.0f);
    };
    for (float v : { 0.0f, 1.0f, 3.0f })
        guide(levelToY(-v), 0.2f);
    float lastStrong = 3.0f;
    for (float v : { 6.0f, 9.0f, 12.0f, 18.0f, 24.0f, 36.0f, 48.0f, 60.0f })
    {
        // A guide is strong when it doubles the previous strong one: from 3 that picks 6, 12, 24
        // and 48, leaving 9, 18, 36 and 60 faint. The exact comparison works because these small
        // whole numbers are exact in a float.
        const bool strong = v == 2.0f * lastStrong;
        guide(levelToY(-v), strong ? 0.2f : 0.1f);
        if (strong)
            lastStrong = v;
    }

    g.setColour(findColour(StyleSheet::textColorId));
    // The sentinel lets the first label through whatever its height.
    float lastLabel = -1.0e9f;
    for (int v : { 0, 1, 3, 6, 12, 24, 48, 60 })
    {
        // The label box is 20 high and centred on its line. A label is skipped unless it lies more
        // than 10 pixels below the last one drawn: with lines at 60, 65 and 75, the middle label
        // drops out.
        const float ly = levelToY(-(float) v) - 10.0f;
        if (lastLabel > -1.0e8f && ly <= lastLabel + 10.0f)
            continue;
        g.drawText(juce::String(v), juce::Rectangle<float>(0.0f, ly, 20.0f, 20.0f), juce::Justification::centred);
        lastLabel = ly;
    }

    guide(gainToY(-3.0f), 0.2f);
    guide(gainToY(3.0f), 0.2f);
    for (float v : { 6.0f, 9.0f, 12.0f, 18.0f, 24.0f, 36.0f, 48.0f, 60.0f })
    {
        guide(gainToY(-v), 0.1f);
        guide(gainToY(v), 0.1f);
    }

    g.setColour(findColour(StyleSheet::accentColorId).withMultipliedBrightness(1.2f));
    const float y0 = gainToY(0.0f);
    // Labels spread from the 0 dB line in both directions, so each side remembers its own last
    // position.
    float lastBelow = y0, lastAbove = y0;
    for (int v : { 1, 3, 6, 12, 24, 48, 60 })
    {
        // Values beyond the strip are clamped to its edge. Several can land on the same spot, and
        // the spacing test then lets at most one of them through.
        const float below = juce::jlimit(0.0f, line, gainToY(-(float) v)) - 10.0f;
        if (below > lastBelow + 10.0f)
        {
            g.drawText("-" + juce::String(v), juce::Rectangle<float>(0.0f, below, 20.0f, 20.0f),
                       juce::Justification::centred);
            lastBelow = below;
        }
        const float above = juce::jlimit(0.0f, line, gainToY((float) v)) - 10.0f;
        // A value clamped to the top edge comes out at -10 and is not drawn, so no upper label is
        // cut off by the edge.
        if (above > 0.0f && above < lastAbove - 10.0f)
        {
            g.drawText(juce::String(v), juce::Rectangle<float>(0.0f, above, 20.0f, 20.0f),
                       juce::Justification::centred);
            lastAbove = above;
        }
    }
}
