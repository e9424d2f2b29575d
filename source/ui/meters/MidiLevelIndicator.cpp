/*
 * Lights a column of dots from one activity value. describeFrame reduces the frame to that value
 * times the dot count, and paint spreads the same product over the dots from the bottom up.
 */
#include "ui/meters/MidiLevelIndicator.h"

#include "framework/plugin/InternalPlugin.h"

#include <cmath>

int MidiLevelIndicator::dotCountFor(int width, int height) noexcept
{
    // A 10 by 75 column gets 7 dots; a zero width falls to the minimum of 4 instead of dividing.
    const auto n = width > 0 ? height / width : 0;
    return n < 4 ? 4 : std::min(n, 12);
}

float MidiLevelIndicator::readActivity() const
{
    if (source == nullptr)
        return 0.0f;
    return showOutput ? source->getMidiOutputLevel() : source->getMidiInputLevel();
}

void MidiLevelIndicator::describeFrame(FrameSignature& frame)
{
    // Each dot's brightness is the activity's share of it, in the 256 steps of a colour channel.
    auto v = readActivity();
    frame.addQuantised(std::isfinite(v) ? (double) v * dotCountFor(getWidth(), getHeight()) : 0.0, 256.0);
}

void MidiLevelIndicator::paint(juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    auto v = readActivity();
    if (! std::isfinite(v))
        v = 0.0f;

    const auto dots = dotCountFor(w, h);
    const auto d = (float) h / (float) dots;
    const auto size = d - 1.0f;
    const auto x = std::trunc((float) w / 2.0f) - d / 2.0f + 0.5f;
    for (int k = 1; k <= dots; ++k)
    {
        const auto y = (float) h - (float) k * d;
        // With 8 dots and an activity of 0.3 the product is 2.4: two dots are full, the third is
        // at 0.4 and the rest are black.
        const auto brightness = juce::jlimit(0.0f, 1.0f, v * (float) dots - (float) (k - 1));
        g.setColour(juce::Colour(0xffffff00).withMultipliedBrightness(brightness));
        g.fillEllipse(x, y + 0.5f, size, size);
    }
}
