/*
 * Paints linear sliders, rotary knobs and a block level meter in the slider's own coordinates, so
 * most geometry starts at 0, 0 and spans the whole component. drawLinearSlider finishes the
 * two-value styles itself; for the rest it fills a bar from the slider's current value and range,
 * then hands over to drawLinearSliderThumb. Values pass through proportionOf first, so the drawing
 * code can rely on a finite number from 0 to 1. Painting may also write to the slider, its alpha
 * or its text box style, and each write is guarded so that it does not repeat at every paint.
 */
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TextFit.h"

#include <cmath>

namespace
{
// Thumbs drift in hue with their slider's position, so a row of sliders reads as one gradual tone.
constexpr float thumbHueDriftPerPixel = 1.1f / 15000.0f;
constexpr float markerThickness = 3.0f;
// drawRotarySlider insets its arcs by 3 and 6 pixels, half and all of this thickness, so these
// numbers must change together.
constexpr float arcThickness = 6.0f;
// A narrower slider gets a thumb as wide as itself; beyond this width the thumb stops growing and
// stays centred.
constexpr int widestVerticalThumb = 35;

// drawLinearSlider and drawLinearSliderThumb both branch on this and must agree, or a two-value
// slider would get a thumb on top of its markers.
bool isTwoValue(juce::Slider::SliderStyle style)
{
    return style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
}

// The slider's value as a proportion of its length; a range of no length or a non-finite value counts as 0.
float proportionOf(juce::Slider& slider, double value)
{
    const auto p = slider.valueToProportionOfLength(value);
    // The finite test has to come before the clamp: comparisons with NaN are false, so jlimit
    // would let it through into the coordinates.
    return std::isfinite(p) ? static_cast<float>(juce::jlimit(0.0, 1.0, p)) : 0.0f;
}

// Clamping that never asserts: a range turned inside out gives its midpoint.
float clampInto(float value, float low, float high)
{
    // This happens when a horizontal slider is narrower than half its height. At 20 by 60 the
    // thumb's limits are 15 and 5, and the result 10 centres it.
    if (low > high)
        return (low + high) / 2.0f;
    return juce::jlimit(low, high, value);
}

// Writing alpha or the text box style repaints the slider; writing them only when they change keeps a paint
// from scheduling another. A component keeps its alpha in eight bits.
void setAlphaIfChanged(juce::Slider& slider, float alpha)
{
    // Compares in the stored steps. An alpha of 0.5 is kept as 128/255, about 0.502, so comparing
    // the floats would find a change at every paint, while both sides round to 128 here.
    if (juce::roundToInt(slider.getAlpha() * 255.0f) != juce::roundToInt(alpha * 255.0f))
        slider.setAlpha(alpha);
}

// The slider's colours with the hue drift already applied, so that the thumb painters need no
// access to the slider.
struct ThumbColours
{
    juce::Colour bg, raised, panel, text;
};

ThumbColours thumbColours(const juce::Slider& slider)
{
    // The x position is relative to the parent and the drift is a fraction of a full hue turn: a
    // slider at x = 300 is shifted by 300 * 1.1 / 15000 = 0.022.
    const auto drift = static_cast<float>(slider.getX()) * thumbHueDriftPerPixel;
    return { slider.findColour(StyleSheet::backgroundColorId).withRotatedHue(drift),
             slider.findColour(StyleSheet::raisedColorId).withRotatedHue(drift),
             slider.findColour(StyleSheet::panelColorId).withRotatedHue(drift),
             slider.findColour(StyleSheet::textColorId).withRotatedHue(drift) };
}

// Draws a thumb half as wide as the slider is high. Its centre stays a quarter of the height from
// both ends, so that the body is not cut off: at 200 by 20 it moves between 5 and 195, and the
// body is 10 wide.
void drawHorizontalThumb(juce::Graphics& g, float w, float h, float sliderPos, const ThumbColours& c)
{
    const auto q = h / 4.0f;
    const auto cx = clampInto(sliderPos, q, w - q);

    juce::ColourGradient body(c.raised, 0.0f, 0.0f, c.panel, 0.0f, h, false);
    // Two stops of the same colour keep a flat band between 30% and 60% of the height; with one
    // stop the gradient would only touch that colour.
    body.addColour(0.3, c.bg);
    body.addColour(0.6, c.bg);
    g.setGradientFill(body);
    g.fillRoundedRectangle(cx - q, 0.0f, h / 2.0f, h, 6.0f);

    const auto d = h / 6.0f;
    g.setGradientFill(juce::ColourGradient::vertical(c.bg, 0.0f, c.raised, h));
    for (int i = -2; i <= 2; ++i)
    {
        const auto gx = cx + static_cast<float>(i) * d;
        g.drawLine(gx, 4.0f, gx, h - 4.0f, 0.7f);
    }

    g.setGradientFill(juce::ColourGradient(c.text, cx + q, 0.0f, c.bg, cx + q, h, true));
    g.drawRoundedRectangle(cx - q, 1.0f, h / 2.0f, h - 2.0f, 6.0f, 0.5f);
}

// Draws the thumb as two stacked halves, each a quarter of its width high, which meet at the
// value's position. p runs upwards while y runs downwards, hence 1 - p: with w = 40, h = 100 and p
// = 0.75, t is 35, q is 8.75 and the centre is at y = 25.
void drawVerticalThumb(juce::Graphics& g, float w, float h, float p, const ThumbColours& c)
{
    const auto t = juce::jmin(w, static_cast<float>(widestVerticalThumb));
    const auto q = t / 4.0f;
    // This also keeps the limits of the jlimit below in order. At full width q is 8.75, so a
    // slider 17 pixels high gets no thumb and one 18 high does.
    if (q >= h - q) // lower than two quarter-thumbs: no room for one
        return;
    const auto centre = juce::jlimit(q, h - q, (1.0f - p) * h);
    const auto x0 = w / 2.0f - t / 2.0f;

    g.setGradientFill(juce::ColourGradient::vertical(c.text, centre - q, c.bg, centre));
    g.fillRoundedRectangle(x0, centre - q, t, q, 4.0f);
    g.setGradientFill(juce::ColourGradient::vertical(c.bg, centre, c.panel, centre + q));
    g.fillRoundedRectangle(x0, centre, t, q, 4.0f);
    g.setColour(c.bg);
    g.drawRoundedRectangle(x0 + 3.0f, centre - t / 8.0f, t - 6.0f, q, 4.0f, 1.0f);
}
} // namespace

void StyleSheet::drawLinearSlider(juce::Graphics& g, int x, int y, int, int, float, float minSliderPos,
                                  float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Done before the size check, so an empty slider also gets the right alpha.
    setAlphaIfChanged(slider, slider.isEnabled() ? 1.0f : 0.5f);
    // The size comes from the component, not from the rectangle passed in, so proportions 0 and 1
    // fall exactly on its edges.
    const int width = slider.getWidth(), height = slider.getHeight();
    if (width <= 0 || height <= 0)
        return;
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);

    if (isTwoValue(style))
    {
        const bool enabled = slider.isEnabled();
        // These alphas add to the component's own: a disabled bar at 0.25 on a slider at half
        // alpha ends up at 0.125.
        const auto bar = findColour(deepBackgroundColorId).withAlpha(enabled ? 0.5f : 0.25f);
        const auto fill = findColour(textColorId).withAlpha(enabled ? 0.5f : 0.25f);
        auto marker = findColour(textColorId);
        if (! enabled)
            marker = marker.withMultipliedBrightness(0.5f);
        // In a vertical slider the minimum lies lower and so has the larger y. Positions 80 and 30
        // give a span of 50, and the vertical fill below starts from the smaller one, 30.
        const auto span = std::abs(maxSliderPos - minSliderPos);

        g.setColour(bar);
        g.fillRoundedRectangle(fx, fy + h / 4.0f, w, h / 2.0f, 4.0f);
        g.setColour(fill);
        if (style == juce::Slider::TwoValueHorizontal)
        {
            g.fillRoundedRectangle(minSliderPos, fy + h / 4.0f, span, h / 2.0f, 4.0f);
            g.setColour(marker);
            g.drawLine(minSliderPos, fy, minSliderPos, fy + h, markerThickness);
            g.drawLine(maxSliderPos, fy, maxSliderPos, fy + h, markerThickness);
        }
        else
        {
            g.fillRoundedRectangle(fx + w / 4.0f, juce::jmin(minSliderPos, maxSliderPos), w / 2.0f, span, 4.0f);
            g.setColour(marker);
            g.drawLine(fx, minSliderPos, fx + w, minSliderPos, markerThickness);
            g.drawLine(fx, maxSliderPos, fx + w, maxSliderPos, markerThickness);
        }
        return;
    }

    // A range across zero fills from the zero point to the value, either way.
    const auto p = proportionOf(slider, slider.getValue());
    // On an unskewed range from -10 to 30 the zero point is 0.25: a value of 10 fills from 0.25 to
    // 0.5, and -10 fills from 0 to 0.25. A range that does not cross zero fills from its start.
    const auto zero = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0 ? proportionOf(slider, 0.0) : 0.0f;
    const auto lo = juce::jmin(zero, p), hi = juce::jmax(zero, p);

    const auto background = slider.findColour(juce::Slider::backgroundColourId);
    const auto track = slider.findColour(juce::Slider::trackColourId);
    if (slider.isHorizontal())
    {
        g.setColour(background);
        g.fillRect(0.0f, h / 4.0f, w, h / 2.0f);
        g.setColour(track);
        g.fillRect(lo * w, h / 4.0f, (hi - lo) * w, h / 2.0f);
    }
    else
    {
        g.setColour(background);
        g.fillRect(w / 4.0f, 0.0f, w / 2.0f, h);
        g.setColour(track);
        // The fill is measured up from the bottom: with h = 100, lo = 0.25 and hi = 0.5 it starts
        // at y = 50 and is 25 high.
        g.fillRect(w / 4.0f, h - hi * h, w / 2.0f, (hi - lo) * h);
    }

    // The position uses the same scale as the fill, so a horizontal thumb is centred on the fill's
    // edge except near the ends, where it is held back.
    drawLinearSliderThumb(g, x, y, width, height, slider.isHorizontal() ? p * w : p * h, minSliderPos, maxSliderPos,
                          style, slider);
}

void StyleSheet::drawLinearSliderBackground(juce::Graphics& g, int, int, int, int, float, float, float,
                                            juce::Slider::SliderStyle, juce::Slider&)
{
    g.fillAll(juce::Colours::green);
}

void StyleSheet::drawLinearSliderThumb(juce::Graphics& g, int, int y, int width, int height, float sliderPos, float,
                                       float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (width <= 0 || height <= 0 || isTwoValue(style))
        return;
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    const auto thumb = thumbColours(slider);

    if (style == juce::Slider::LinearHorizontal)
    {
        drawHorizontalThumb(g, w, h, sliderPos, thumb);
        return;
    }
    if (style == juce::Slider::LinearBar)
    {
        g.setColour(juce::Colours::white.withAlpha(0.66f));
        g.drawLine(sliderPos, static_cast<float>(y) + 2.0f, sliderPos, h - 2.0f);
    }
    // Works from the slider's value rather than sliderPos, so it does not matter from which end
    // the caller measured.
    drawVerticalThumb(g, w, h, proportionOf(slider, slider.getValue()), thumb);
}

// The knob draws its own name and value, so the slider's text box is turned off.
void StyleSheet::drawRotarySlider(juce::Graphics& g, int, int, int, int, float, float startAngle, float endAngle,
                                  juce::Slider& slider)
{
    // Afterwards there is no text box and it is read-only, so both tests fail at the next paint
    // and the call is not repeated. The box's size is passed back unchanged.
    if (slider.getTextBoxPosition() != juce::Slider::NoTextBox || slider.isTextBoxEditable())
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, slider.getTextBoxWidth(), slider.getTextBoxHeight());

    const int width = slider.getWidth(), height = slider.getHeight();
    if (width <= 0 || height <= 0)
        return;
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    const auto p = proportionOf(slider, slider.getValue());
    const juce::PathStrokeType stroke(arcThickness);

    // The arcs' rectangle is 6 pixels smaller than the slider each way, so that the stroke's outer
    // half stays inside; at 6 pixels or less nothing would be left of it.
    if (w > 6.0f && h > 6.0f)
    {
        juce::Path whole, value;
        whole.addArc(3.0f, 3.0f, w - 6.0f, h - 6.0f, startAngle, endAngle, true);
        g.setColour(slider.findColour(deepBackgroundColorId));
        g.strokePath(whole, stroke);

        // Drawn over the whole arc, from the same start. With angles from 1.2 pi to 2.8 pi, a
        // proportion of 0.25 ends at 1.6 pi.
        value.addArc(3.0f, 3.0f, w - 6.0f, h - 6.0f, startAngle, startAngle + p * (endAngle - startAngle), true);
        g.setColour(slider.findColour(raisedColorId));
        g.strokePath(value, stroke);
    }

    const auto text = slider.findColour(textColorId);
    const auto font = getFont({ 12.0f, juce::Font::plain }, standardKerning);
    g.setColour(text.withAlpha(0.6f));
    // The name is centred in the upper half and the value in the full height, so in a knob 60 high
    // their boxes centre on y = 15 and y = 30.
    TextFit::draw(g, slider.getName(), font, juce::Rectangle<int>(0, 0, width, height / 2),
                  juce::Justification::centred);
    g.setColour(text);
    TextFit::draw(g, slider.getTextFromValue(slider.getValue()), font, juce::Rectangle<int>(0, 0, width, height),
                  juce::Justification::centred);
}

void StyleSheet::drawLevelMeter(juce::Graphics& g, int width, int height, float level)
{
    constexpr int blocks = 7;
    constexpr float border = 2.0f, spacing = 0.03f;
    g.setColour(findColour(juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, 3.0f);

    // Rounds to the nearest block: 0.05 lights none, 0.6 lights 4, and all 7 light from about
    // 0.93. NaN and infinity light none, and are tested before the clamp because NaN would pass
    // through it.
    const int lit = std::isfinite(level) ? juce::roundToInt((float) blocks * juce::jlimit(0.0f, 1.0f, level)) : 0;
    // At a width of 74 each block gets (74 - 4) / 7 = 10 pixels, of which 0.3 on either side is
    // left as a gap.
    const float blockWidth = ((float) width - 2.0f * border) / (float) blocks;
    const float blockHeight = (float) height - 2.0f * border;
    const auto on = findColour(juce::Slider::thumbColourId);
    for (int i = 0; i < blocks; ++i)
    {
        // Only a lit last block turns red; unlit, it is as faint as the others.
        g.setColour(i >= lit ? on.withAlpha(0.12f) : (i < blocks - 1 ? on : juce::Colours::red));
        g.fillRoundedRectangle(border + (float) i * blockWidth + spacing * blockWidth, border,
                               (1.0f - 2.0f * spacing) * blockWidth, blockHeight, 0.1f * blockWidth);
    }
}
