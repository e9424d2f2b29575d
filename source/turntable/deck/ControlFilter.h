#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The second-order low-pass that smooths the deck's speed path (25 Hz, Q 0.35355338). It runs in double
// precision: with single-precision coefficients its gain at DC drifts by percents at the higher rates, so
// that a deck held at 1.0 would not play at 1.0.
class ControlFilter
{
public:
    // The same low-pass design as juce::IIRCoefficients::makeLowPass, kept in double.
    void setLowPass(double sampleRate, double frequency, double q) noexcept;
    // The new response from the next sample on, settled at the value last produced, so that moving the
    // cut-off neither pulls the output towards 0 nor rings.
    void retuneLowPass(double sampleRate, double frequency, double q) noexcept;
    void reset() noexcept { v1 = v2 = last = 0.0; }
    bool isSet() const noexcept { return active; }

    // In place; a block without coefficients passes unchanged. A non-finite result resets the state.
    void process(float* samples, int numSamples) noexcept;

private:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double v1 = 0.0, v2 = 0.0, last = 0.0;
    bool active = false;
};
