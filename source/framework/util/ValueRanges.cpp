/*
 * Converts between hertz and mel for the frequency range and snaps the button range. The two range
 * conversions apply melSkew as opposite powers, so each undoes the other within the limits.
 */
#include "framework/util/ValueRanges.h"

double hzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }

double melToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

float convertSpectrumFullRange_Mel(float, float, float v)
{
    auto x = (double) juce::jlimit(0.0f, 1.0f, v);

    // An input of 0.5 becomes the mel fraction of midMel, giving 800 Hz.
    if (melSkew != 1.0f)
        x = std::pow(x, 1.0 / (double) melSkew);

    return (float) melToHz(minMel + x * (maxMel - minMel));
}

float convertSpectrumNormalized_Mel(float, float, float hz)
{
    const auto x = juce::jlimit(0.0, 1.0, (hzToMel((double) hz) - minMel) / (maxMel - minMel));
    return melSkew == 1.0f ? (float) x : (float) std::pow(x, (double) melSkew);
}

float buttonSnap(float, float, float v) { return v >= 0.5f ? 1.0f : 0.0f; }
