#pragma once

#include <juce_core/juce_core.h>

// Two ready-made parameter ranges: a mel-scaled audio frequency range whose middle is 800 Hz, and
// an on/off range for buttons.

double hzToMel(double hz);  // 2595 * log10 (1 + hz / 700)
double melToHz(double mel); // 700 * (10^(mel / 2595) - 1)

inline const double minMel = hzToMel(20.0);
inline const double maxMel = hzToMel(20000.0);
inline const double midMel = hzToMel(800.0);

// The skew that puts midMel at the middle of the normalised range.
inline const float melSkew = (float) (std::log(0.5) / std::log((midMel - minMel) / (maxMel - minMel)));

// 0..1 to hertz along the mel scale; the range bounds are not used (the mel range is fixed).
float convertSpectrumFullRange_Mel(float start, float end, float v);

// Hertz to 0..1 along the mel scale, clamped; the range bounds are not used.
float convertSpectrumNormalized_Mel(float start, float end, float hz);

// 1 from 0.5 up, else 0.
float buttonSnap(float start, float end, float v);

// 20 Hz .. 20 kHz with a 0.1 Hz step, mel-scaled: frequency parameters and frequency axes.
inline const juce::NormalisableRange<float> AudioSpectrumMel = [] {
    juce::NormalisableRange<float> range(20.0f, 20000.0f, convertSpectrumFullRange_Mel, convertSpectrumNormalized_Mel);
    range.interval = 0.1f;
    return range;
}();

// 0 .. 1 snapped to its ends: on/off parameters.
inline const juce::NormalisableRange<float> buttonRange { 0.0f, 1.0f, nullptr, nullptr, buttonSnap };
