#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Test signals, written into every channel of a buffer (overwriting it) or returned as one channel. Phases
// and seeds are explicit so that a failing case can be replayed exactly. The benchmarks use them too.
namespace Signals
{
// length samples of amplitude * sin(2 pi frequency n / sampleRate + phase).
std::vector<float> sine(double frequency, double sampleRate, int length, double amplitude = 1.0, double phase = 0.0);
void sine(juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude = 1.0f,
          double startPhase = 0.0);
// Exponential sweep from startHz to endHz across the buffer.
void sweep(juce::AudioBuffer<float>& buffer, double startHz, double endHz, double sampleRate, float amplitude = 1.0f);
// Uniform white noise in [-amplitude, amplitude]; each channel draws its own samples from the one generator.
void whiteNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 1.0f);
void whiteNoise(juce::AudioBuffer<float>& buffer, juce::int64 seed, float amplitude = 1.0f);
void impulse(juce::AudioBuffer<float>& buffer, int position = 0, float amplitude = 1.0f);
// A new stereo block of uniform noise between low and high, the same for a given seed.
juce::AudioBuffer<float> stereoNoise(int numSamples, juce::int64 seed, float low, float high);
} // namespace Signals
