// The frequency graph's frames: response curves, nodes, spectra and the grid.
#include "ui/effects/dynamics/ParaFreqGraph.h"

#include "effects/eq/BalvaneEQAP.h"
#include "ui/effects/filters/FrequencyGrid.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
// The base image may be smaller than the graph (it is capped): drawing is in graph coordinates.
juce::AffineTransform toImage(const juce::Image& image, int w, int h)
{
    // A graph 1000 pixels wide on an image 800 pixels wide scales x by 0.8. The jmax avoids a
    // division by zero.
    return juce::AffineTransform::scale((float) image.getWidth() / (float) juce::jmax(1, w),
                                        (float) image.getHeight() / (float) juce::jmax(1, h));
}

// The level a band's node stands at in the range calculation: its level stretched by 1.3, so the node keeps
// some room above and below it.
float rangeLevel(MidiParam& level) { return (48.0f * level.getParamValueProp() - 24.0f) * 1.3f; }
} // namespace

void ParaFreqGraph::followLevelRange(float top, float bottom)
{
    // Exceeding one end applies both new ends at once, so the other end may jump inwards in the
    // same step.
    if (top > displayTop || bottom < displayBottom)
    {
        displayTop = top;
        displayBottom = bottom;
        rangeHold = rangeHoldRedraws;
        return;
    }
    if (top == displayTop && bottom == displayBottom)
    {
        rangeHold = rangeHoldRedraws;
        return;
    }
    // Reached only when the wanted range lies inside the shown one. It must do so for 30 redraws
    // before the range starts to shrink.
    if (rangeHold > 0)
    {
        --rangeHold;
        return;
    }
    // Each redraw covers a tenth of the way: from 40 towards 30 the steps are 39, 38.1, 37.29.
    // Within 0.01 the value snaps to the target, without which the exact comparison above could go
    // on failing.
    const auto approach = [](float shown, float target) {
        return std::abs(shown - target) < 0.01f ? target : 0.9f * shown + 0.1f * target;
    };
    displayTop = approach(displayTop, top);
    displayBottom = approach(displayBottom, bottom);
}

juce::AffineTransform ParaFreqGraph::makeCurveTransform(const juce::Rectangle<float>& curveBounds) const
{
    const float left = curveBounds.getX();
    // An empty curve, or one without width, counts as 1 wide, so that sx stays finite.
    const float right = curveBounds.getRight() > left ? curveBounds.getRight() : left + 1.0f;
    const float sx = (float) getWidth() / (right - left);
    // Uses span() as levelToPixelY() does, so that curves and nodes share one scale. With 24 to
    // -24 dB on a height of 200, 24 dB lands at y = 0 and -24 dB at y = 200.
    const float sy = (float) getHeight() / span();
    // x: the curve's first point at the left edge, its last at the right; y: displayTop at the top.
    return juce::AffineTransform(sx, 0.0f, -left * sx, 0.0f, -sy, displayTop * sy);
}

// Gathers the state a frame is drawn from. rangeHold belongs to it because the countdown advances
// only by redraws: while it runs, each frame's signature differs from the last.
void ParaFreqGraph::describeGraph(FrameSignature& frame)
{
    // The bands come from the effect's parameters; the spectra move on their own threads.
    frame.add(getWidth()).add(getHeight()).add(focusedFilter).add(displayTop).add(displayBottom).add(rangeHold);
    frame.add(isMouseButtonDown()).add(graphOptions.type).add(graphOptions.colour);
    frame.add(inputView.framesRendered.load())
        .add(outputView.framesRendered.load())
        .add(diffView.framesRendered.load());
    if (processor == nullptr)
        return;
    for (auto* p : processor->getParamArray())
        frame.add(p->getValue());
    for (int b = 0; b < processor->getNumBands(); ++b)
        frame.add(processor->getBand(b).set);
}

void ParaFreqGraph::refreshGraph()
{
    if (! RefreshReadiness::isReady(*this, true) || getWidth() < 1 || getHeight() < 1)
        return;

    auto& image = getDrawingImage();
    refreshColors();
    image.clear(image.getBounds(),
                StyleSheet::paletteColour(*this, StyleSheet::deepBackgroundColorId, juce::Colours::black));

    // The curves are brought up to date at the image's width, which may differ from the graph's,
    // before any of them is read.
    processor->refreshResponseCurves(image.getWidth());
    responsePath = processor->getFreqResponse(-1);

    const auto bounds = responsePath.getBounds();
    // Curve coordinates are in dB with larger values higher up, so the rectangle's getBottom() is
    // the curve's highest level.
    float top = juce::jmax(responsePath.isEmpty() ? 24.0f : bounds.getBottom(), 24.0f);
    float bottom = -24.0f;
    for (int b = 0; b < processor->getNumBands(); ++b)
        if (processor->getBand(b).set)
        {
            const float level = rangeLevel(*processor->getMidiParam(BalvaneEQAP::firstBandParam(b) + 1));
            // Only nodes can pull the bottom below -24, as the curve's lowest level is not looked
            // at. A node at -24 dB counts as -31.2.
            bottom = juce::jmin(bottom, level);
            top = juce::jmax(top, level);
        }
    // Adds a tenth of the range as headroom: 24 and -24 give a top of 28.8.
    top += (top - bottom) * 0.1f;
    followLevelRange(top, bottom);

    // Must follow followLevelRange(), whose result it uses, and precede drawBand(), which applies
    // it to each band's own curve.
    curveTransform = makeCurveTransform(bounds);
    juce::Graphics g(image);
    g.addTransform(toImage(image, getWidth(), getHeight()));

    for (int b = 0; b < processor->getNumBands(); ++b)
        if (processor->getBand(b).set)
            drawBand(g, b);

    // Transformed in place: from here until the next refresh responsePath holds pixels, not dB.
    // The bounds were taken before this for that reason.
    responsePath.applyTransform(curveTransform);
    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white).withAlpha(0.66f));
    g.strokePath(responsePath, juce::PathStrokeType(1.3f));

    const int type = juce::jlimit(0, 2, graphOptions.type);
    if (type == 0)
        outputView.paintOn(g);
    else if (type == 1)
    {
        inputView.paintOn(g);
        outputView.paintOn(g);
    }
    else
        diffView.paintOn(g);
}

void ParaFreqGraph::drawBand(juce::Graphics& g, int b)
{
    auto& band = processor->getBand(b);
    const bool enabled = band.enabled;
    auto c = processor->getBandColour(b);
    if (! enabled)
        c = c.withSaturation(0.0f).withAlpha(0.66f);

    // s is the point from the set values and gets the small disc; l is the live point and gets the
    // larger one.
    const auto s = getFilterXY(b, false);
    const auto l = getFilterXY(b, true);

    g.setColour(c.withMultipliedAlpha(0.5f));
    g.fillEllipse(s.x - 4.0f, s.y - 4.0f, 8.0f, 8.0f);
    g.setColour(c);
    g.drawEllipse(s.x - 4.0f, s.y - 4.0f, 8.0f, 8.0f, 1.2f);

    c = c.withRotatedHue(0.07f).withMultipliedAlpha(0.5f);
    g.setColour(c.withMultipliedAlpha(0.66f));
    g.fillEllipse(l.x - 6.0f, l.y - 6.0f, 12.0f, 12.0f);
    g.setColour(c);
    g.drawEllipse(l.x - 6.0f, l.y - 6.0f, 12.0f, 12.0f, 1.6f);

    const float d = s.getDistanceFrom(l);
    const bool apart = d > 1.0e-3f;
    // The connecting line starts 6 pixels from s and ends 14 short of l: at a distance of 50 it
    // runs from 6 to 36. Points that coincide skip the division by d.
    const auto from = apart ? s + (l - s) * (6.0f / d) : s;
    const auto to = apart ? s + (l - s) * ((d - 14.0f) / d) : s;
    g.setColour(c.withMultipliedAlpha(0.66f));
    g.drawLine({ from, to }, 1.0f);

    if (! enabled)
        return;

    const bool focused = b == focusedFilter;
    if (! focused)
        c = c.withMultipliedAlpha(0.3f).withMultipliedBrightness(0.6f).withMultipliedSaturation(0.8f);
    scratchPath = processor->getFreqResponse(b);
    scratchPath.applyTransform(curveTransform);

    if (focused)
    {
        g.setColour(c.withAlpha(0.5f));
        g.strokePath(scratchPath, juce::PathStrokeType(1.0f));
        const float order = band.getTarget(3);
        // An order of 0 gives a width of 0.32, and -12 gives 1.125 * 0.25 + 0.07, about 0.351.
        const float width = ((order / -12.0f) * 0.125f + 1.0f) * 0.25f + 0.07f;
        for (auto* view : { &inputView, &outputView, &diffView })
            view->setHighlight(c, s.x / (float) juce::jmax(1, getWidth()), width);
    }

    const float h = (float) getHeight();
    const float unguardedSpan = displayTop - displayBottom;
    // The pixel row of 0 dB: half the height when the range is symmetrical.
    const float y0 = unguardedSpan != 0.0f ? (1.0f - (0.0f - displayBottom) / unguardedSpan) * h : 0.0f;
    // A radial gradient in the node's column. Its centre lies on the top edge for a node at or
    // below 0 dB, and moves above that edge by as much as the node stands above the 0 dB row.
    juce::ColourGradient fill(c.withAlpha(0.4f), s.x, juce::jmin(s.y - y0, 0.0f), c.withAlpha(0.0f), s.x, h, true);
    fill.addColour(0.33, c.withAlpha(0.3f));
    fill.addColour(0.66, c.withAlpha(0.075f));
    g.setGradientFill(fill);
    g.fillPath(scratchPath);
}

void ParaFreqGraph::paintInfo(juce::Graphics& g)
{
    refreshColors();
    const auto text = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
    // The grid is handed the graph's own conversions, so its lines match the nodes after every
    // change of range.
    FrequencyGrid::paint(
        g, text, (float) getWidth(), (float) getHeight(), displayTop,
        [this](float hz) { return frequencyToPixelX(hz); }, [this](float db) { return levelToPixelY(db); });
}
