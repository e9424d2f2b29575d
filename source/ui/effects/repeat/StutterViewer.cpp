/*
 * Draws the glitch machine's input display from values asked of the processor during each paint.
 * paint() works in layers that cover one another, so their order matters: background, the level
 * shape from paintRing(), slice markers, dimming outside the slice, play line, then shine and
 * caption. The ring spreads its whole length over the width, while getMarkers() and getPlayLineX()
 * scale a single measure to it.
 */
#include "ui/effects/repeat/StutterViewer.h"

#include "effects/glitch/GlitchProcessor.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

StutterViewer::StutterViewer(GlitchProcessor* p) : processor(p)
{
    // Opaque obliges paint() to cover the whole area, which its fillAll() does before the early
    // return for small sizes.
    setOpaque(true);
    setWantsKeyboardFocus(false);
    startTimer(100);
}

StutterViewer::~StutterViewer() { stopTimer(); }

// An RMS of 1/512 or less gives 0, and 0.125 gives (-3 + 9) / 15 = 0.4. Nothing caps the top, and
// a NaN is passed on so that paintRing() can stop at it.
float StutterViewer::levelOf(float rms) noexcept
{
    if (rms == 0.0f)
        return 0.0f;
    const float level = (std::log2(rms) + 9.0f) / 15.0f;
    return std::isnan(level) || level >= 0.0f ? level : 0.0f;
}

// Positions wrap into one measure, so the end can land left of the start: with a measure of 1000
// and a width of 200, a slice from 900 to 1100 gives 180 and 20. Without a measure both are 0, and
// paint() then dims the full width.
std::pair<float, float> StutterViewer::getMarkers() const
{
    const float m = processor->getMeasureLength();
    if (m <= 0.0f)
        return { 0.0f, 0.0f };
    const float w = (float) getWidth();
    const auto at = [&](int position) { return std::fmod((float) position, m) / m * w; };
    return { at(processor->getRepeatStart()), at(processor->getRepeatEnd()) };
}

int StutterViewer::getPlayLineX() const { return (int) (processor->getPlayPosPercent() * (float) getWidth()); }

// Divides by the width, so it must not be 0; paint() returns early below 50 px. A missing or
// cleared ring, or one with fewer samples than columns, leaves a flat centre line.
void StutterViewer::paintRing(juce::Graphics& g, juce::Colour fill)
{
    const int w = getWidth();
    const float fw = (float) w, fh = (float) getHeight(), centre = fh / 2.0f;
    const auto* ring = processor->acquireRingForView();
    const int length = ring != nullptr ? ring->getNumSamples() : 0;
    const int perColumn = length / w;
    const bool readable = ring != nullptr && perColumn >= 1 && ! ring->hasBeenCleared() && ring->getNumChannels() > 0;

    juce::Path shape;
    shape.startNewSubPath(fw, centre);
    juce::ColourGradient gradient(fill, fw, centre, fill, 0.0f, centre, false);
    // Goes from right to left because the gradient starts at the right edge, so the colour stops
    // are added in rising order.
    for (int x = w - 2; x >= 1 && w >= 3; --x)
    {
        float level = 0.0f;
        if (readable)
        {
            // The product is 64-bit because 3,000,000 samples times column 1000 would overflow an
            // int.
            const int from = (int) ((juce::int64) length * x / w);
            level = levelOf(ring->getRMSLevel(0, from, juce::jmin(perColumn, length - from)));
            if (std::isnan(level))
                break;
        }
        // Darkens the colour towards both sides: 1 in the middle, 0.5 a quarter of the way in,
        // near 0 at the edges.
        const float edge = 1.0f - 2.0f * std::abs((float) x - fw / 2.0f) / fw;
        auto colour = fill.withBrightness(0.2f + 0.8f * level).withRotatedHue((1.0f - level) * 0.3f);
        colour = colour.withBrightness(colour.getBrightness() * edge);
        gradient.addColour(1.0 - (double) x / (double) w, colour);
        shape.lineTo((float) x, centre - level * centre);
    }
    shape.lineTo(0.0f, centre);
    // A copy, so that the source stays fixed while its flipped half is added to shape.
    const auto upper = shape;
    shape.addPath(upper, juce::AffineTransform::verticalFlip(fh));
    g.setGradientFill(gradient);
    g.fillPath(shape);
    g.setColour(fill);
    g.drawHorizontalLine((int) centre, 0.0f, fw);

    const auto outline = fill.withBrightness(1.0f).withSaturation(0.5f);
    const auto far = outline.withRotatedHue(0.15f);
    g.setGradientFill(juce::ColourGradient(outline, fw / 2.0f, centre, far.withBrightness(far.getBrightness() * 0.4f),
                                           fw / 4.0f, fh, true));
    g.strokePath(shape, juce::PathStrokeType(1.5f));
}

void StutterViewer::paint(juce::Graphics& g)
{
    refreshColors();
    const auto background = findColour(StyleSheet::deepBackgroundColorId);
    g.fillAll(background);
    const int w = getWidth(), h = getHeight();
    if (w < 50 || h < 10)
        return;
    const float fw = (float) w, fh = (float) h;

    const auto fill = background.withRotatedHue(0.1f).withBrightness(0.7f).withSaturation(0.7f);
    paintRing(g, fill);

    const auto [xs, xe] = getMarkers();
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.drawVerticalLine((int) xs, 2.0f, fh - 2.0f);
    g.drawVerticalLine((int) xe, 2.0f, fh - 2.0f);
    g.setColour(background.withAlpha(0.75f));
    if (xs <= xe)
    {
        g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, xs, fh));
        g.fillRect(juce::Rectangle<float>(xe, 0.0f, fw - xe, fh));
    }
    else
    {
        // A slice that wraps past the measure's end: only the gap between its end and its start is outside.
        g.fillRect(juce::Rectangle<float>(xe, 0.0f, xs - xe, fh));
    }

    g.setColour(findColour(StyleSheet::accentColorId));
    g.drawVerticalLine(getPlayLineX(), 2.0f, fh - 2.0f);

    paintShine(g, this);

    g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.6f));
    g.setFont(juce::Font(12.0f, juce::Font::italic));
    g.drawText("Input", juce::Rectangle<float>(4.0f, 2.0f, 50.0f, 12.0f), juce::Justification::centredLeft);
}
