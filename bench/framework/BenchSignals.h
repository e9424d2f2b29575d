#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A stereo block of uniform noise between low and high, the same for a given seed.
inline juce::AudioBuffer<float> stereoNoise(int numSamples, juce::int64 seed, float low, float high)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    juce::Random random(seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, low + (high - low) * random.nextFloat());
    return buffer;
}
