#pragma once

#include "modulation/sources/ModFactory.h"

#include <cmath>

// Small stand-in kinds for tests of the hosting: they fill their output the way every kind does.
class ConstantTestMod : public AutoMod
{
public:
    explicit ConstantTestMod(MOD_TYPE kind = LFO, float v = 0.25f) : value(v) { setType(kind); }

    void processAutomation(ModState::Ptr state) override
    {
        ++runs;
        if (state->output.size() < state->numSamples)
            state->output.resize(state->numSamples);
        for (int i = 0; i < state->numSamples; ++i)
            state->output.set(i, value);
        updateQueue(state);
    }

    float value;
    int runs = 0;
};

// A sine of fixed frequency at the shared internal rate (88.2 kHz when none is published).
class SineTestMod : public AutoMod
{
public:
    SineTestMod() { setType(LFO); }

    void processAutomation(ModState::Ptr state) override
    {
        const int n = state->numSamples;
        if (state->output.size() < n)
            state->output.resize(n);
        const float increment = juce::MathConstants<float>::twoPi * 2.0f / 88200.0f;
        float phase = state->phase;
        float* out = state->output.getRawDataPointer();
        for (int i = 0; i < n; ++i)
        {
            out[i] = std::sin(phase);
            phase += increment;
            if (phase >= juce::MathConstants<float>::twoPi)
                phase -= juce::MathConstants<float>::twoPi;
        }
        state->phase = phase;
        updateQueue(state);
    }
};

// Installs a creator for one kind for the scope's life.
class ScopedModCreator
{
public:
    ScopedModCreator(AutoMod::MOD_TYPE k, ModFactory::Creator c) : kind(k) { ModFactory::setCreator(kind, c); }
    ~ScopedModCreator() { ModFactory::setCreator(kind, nullptr); }

private:
    AutoMod::MOD_TYPE kind;
};
