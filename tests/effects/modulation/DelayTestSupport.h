#pragma once

#include "effects/modulation/LfoTestSupport.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

// Helpers of the vibrato, chorus and flanger tests.
namespace DelayTestSupport
{
// Holds the LFO near +1 or -1 for tens of seconds: a thousandth of a hertz, a quarter period off zero.
inline void holdLfoAt(WaveGenProcessor& lfo, float sign)
{
    auto& freq = lfo.getParameter(WaveGenProcessor::freqIndex);
    freq.setBeatQuant(BeatQuantizations::none);
    LfoTestSupport::setHertz(lfo, 0.001f);
    lfo.getParameter(WaveGenProcessor::phaseIndex).setParamValue(sign > 0.0f ? 90.0f : -90.0f);
}

inline std::vector<float> channel(const juce::AudioBuffer<float>& b, int c)
{
    return { b.getReadPointer(c), b.getReadPointer(c) + b.getNumSamples() };
}

// With "Enabled" at 0 the block is left bit-identical; returns false at the first block that changed.
// The first blocks after a prepare carry the framework's fade-in and are left out.
inline bool disabledBlocksPassUnchanged(EffectHarness& harness, int blocks)
{
    harness.processBlocks(20);
    for (int b = 0; b < blocks; ++b)
    {
        auto& buffer = harness.getBuffer();
        Signals::whiteNoise(buffer, b, 0.5f);
        const juce::AudioBuffer<float> input(buffer);
        harness.processBlock();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (buffer.getSample(c, i) != input.getSample(c, i))
                    return false;
    }
    return true;
}
} // namespace DelayTestSupport
