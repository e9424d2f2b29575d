#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Measurements of test output. Channel -1 means all channels together.
namespace Meters
{
float rms(const juce::AudioBuffer<float>& buffer, int channel = -1);
float peak(const juce::AudioBuffer<float>& buffer, int channel = -1);

// Gain of output relative to input at one frequency, by correlating both with a sine and cosine at that
// frequency (a single-bin DFT). Use whole periods, or many of them, for a clean reading.
double gainAt(const float* input, const float* output, int numSamples, double frequency, double sampleRate);
double gainInDecibelsAt(const float* input, const float* output, int numSamples, double frequency, double sampleRate);

struct SampleHealth
{
    int nans = 0;
    int infinities = 0;
    int subnormals = 0;

    bool allClean() const { return nans == 0 && infinities == 0 && subnormals == 0; }
    SampleHealth& operator+=(const SampleHealth& other);
};

SampleHealth health(const juce::AudioBuffer<float>& buffer);
} // namespace Meters
