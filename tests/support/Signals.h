#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Test signals written into every channel of a buffer (overwriting it). Phases and seeds are explicit so
// that a failing case can be replayed exactly.
namespace Signals
{
void sine(juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude = 1.0f,
          double startPhase = 0.0);
// Exponential sweep from startHz to endHz across the buffer.
void sweep(juce::AudioBuffer<float>& buffer, double startHz, double endHz, double sampleRate, float amplitude = 1.0f);
// Uniform white noise in [-amplitude, amplitude]; each channel draws its own samples from the one generator.
void whiteNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 1.0f);
void whiteNoise(juce::AudioBuffer<float>& buffer, juce::int64 seed, float amplitude = 1.0f);
void impulse(juce::AudioBuffer<float>& buffer, int position = 0, float amplitude = 1.0f);
} // namespace Signals
