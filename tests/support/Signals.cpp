/*
 * Generates test signals, either as new vectors and buffers or written over a buffer the caller
 * supplies. Sine, sweep and impulse put the same samples in every channel, while the noise makers
 * draw fresh values for each one. Noise comes from a seeded or caller-owned generator, so a run
 * can be repeated exactly.
 */
#include "support/Signals.h"

#include <cmath>

namespace Signals
{
std::vector<float> sine(double frequency, double sampleRate, int length, double amplitude, double phase)
{
    std::vector<float> out((size_t) length);
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    for (int n = 0; n < length; ++n)
        out[(size_t) n] = (float) (amplitude * std::sin(w * n + phase));
    return out;
}

// Pass the phase reached so far as startPhase to continue a tone across blocks; the buffer's old
// content is overwritten.
void sine(juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude, double startPhase)
{
    const auto increment = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, amplitude * static_cast<float>(std::sin(startPhase + increment * i)));
}

void sweep(juce::AudioBuffer<float>& buffer, double startHz, double endHz, double sampleRate, float amplitude)
{
    // Phase of an exponential sweep: 2 pi f0 T / ln(f1/f0) * (exp(t/T * ln(f1/f0)) - 1).
    const auto duration = buffer.getNumSamples() / sampleRate;
    // Both frequencies must be above zero for the logarithm to be finite. Equal ones give a ratio
    // of 0, which the phase formula would divide by, so that case falls back to a plain sine
    // phase.
    const auto logRatio = std::log(endHz / startHz);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = i / sampleRate;
        const auto phase = logRatio == 0.0 ? juce::MathConstants<double>::twoPi * startHz * t
                                           : juce::MathConstants<double>::twoPi * startHz * duration / logRatio
                                                 * (std::exp(t / duration * logRatio) - 1.0);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, i, amplitude * static_cast<float>(std::sin(phase)));
    }
}

// Maps the generator's range of 0 up to but excluding 1 onto -amplitude to +amplitude. The
// caller's generator moves on, so successive blocks differ.
void whiteNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

void whiteNoise(juce::AudioBuffer<float>& buffer, juce::int64 seed, float amplitude)
{
    juce::Random random(seed);
    whiteNoise(buffer, random, amplitude);
}

// A position outside the buffer leaves pure silence.
void impulse(juce::AudioBuffer<float>& buffer, int position, float amplitude)
{
    buffer.clear();
    if (position >= 0 && position < buffer.getNumSamples())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, position, amplitude);
}

juce::AudioBuffer<float> stereoNoise(int numSamples, juce::int64 seed, float low, float high)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    juce::Random random(seed);
    // The left channel is filled completely before the right, so the right channel's values for a
    // given seed depend on numSamples. A low of -0.5 and a high of 0.5 turn a draw of 0.75 into
    // 0.25.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, low + (high - low) * random.nextFloat());
    return buffer;
}
} // namespace Signals
