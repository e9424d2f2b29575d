/*
 * Turns a parameter's value into a bar growing from the middle. Painting and the frame signature
 * both go through readValue, and a value that is not finite draws nothing.
 */
#include "ui/turntable/FreqBarDisplay.h"

#include <cmath>
#include <limits>

FreqBarDisplay::FreqBarDisplay(MidiParam* scratch) : param(scratch) {}

// The three pieces meet at 1 (giving 0) and at 0 (giving -1), so the bar never jumps: 2 gives 0.5,
// 0.5 gives -0.5, and -4 gives -2.
float FreqBarDisplay::barUnits(float v)
{
    if (v > 1.0f)
        return std::sqrt((v - 1.0f) * 0.25f);
    if (v >= 0.0f)
        return v - 1.0f;
    return -1.0f - std::sqrt(std::abs(v) * 0.25f);
}

float FreqBarDisplay::readValue() const
{
    auto* p = param.get();
    return p != nullptr ? p->getParamValue() : std::numeric_limits<float>::quiet_NaN();
}

void FreqBarDisplay::paint(juce::Graphics& g)
{
    const auto v = readValue();
    // Infinity would give an infinite length, which has no integer width either.
    if (! std::isfinite(v))
        return;

    const auto w = getWidth(), h = getHeight();
    const auto middle = w / 2;
    const auto len = barUnits(v) * (float) (w / 6);
    const auto width = (int) std::abs(len);
    if (width == 0)
        return;

    const auto c = juce::Colours::darkgoldenrod.withRotatedHue(v / 80.0f);
    const auto c0 = c.withMultipliedBrightness(0.33f).withAlpha(0.0f);
    g.setGradientFill(juce::ColourGradient(c0, (float) middle, 0.0f, c, (float) middle + len, 0.0f, true));
    // A negative length moves the left edge, since the width is always positive.
    g.fillRect(juce::jmin(middle, middle + (int) len), h / 4, width, h / 2);
}
