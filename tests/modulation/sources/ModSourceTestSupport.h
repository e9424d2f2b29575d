#pragma once

#include "framework/shared/MySharedData.h"
#include "modulation/sources/AutoMod.h"
#include "modulation/sources/ModTransport.h"

#include "support/ScriptedPlayHead.h"

#include <gtest/gtest.h>

// Drives sources block by block at a chosen internal rate and host transport, as the owner's driver does.
class ModSourceTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        setRate(44100.0f);
        setTransport(120.0, 4, 0.0);
    }
    void TearDown() override
    {
        setTransport(120.0, 4, 0.0);
        shared->setDeviceSampleRate(44100.0);
    }

    // The shared data falls back to the device rate while no internal rate is set: a rate of 0 clears both.
    void setRate(float rate)
    {
        shared->setInternalSampleRate(rate);
        if (rate <= 0.0f)
            shared->setDeviceSampleRate(0.0);
    }

    // The host at the given tempo (0: none given), bar length and quarter-note position.
    void setTransport(double bpm, int numerator, double ppq) const
    {
        ScriptedPlayHead host;
        host.bpm = bpm;
        host.numerator = numerator;
        host.sampleRate = 48000.0;
        const double perQuarter = bpm > 0.0 ? host.sampleRate * 60.0 / bpm : 0.0;
        host.timeInSamples = (juce::int64) std::llround(ppq * perQuarter);
        shared->getPlayHead().updateFromDAW(&host);
    }

    static AutoMod::ModState::Ptr makeState(float inputLevel = 0.0f)
    {
        AutoMod::ModState::Ptr s = new AutoMod::ModState();
        s->inputLevel = inputLevel;
        return s;
    }

    // Runs one block and returns its output.
    static std::vector<float> run(AutoMod& source, AutoMod::ModState& state, int numSamples)
    {
        state.numSamples = numSamples;
        source.processAutomation(&state);
        const int n = juce::jmin(numSamples, state.output.size());
        return std::vector<float>(state.output.begin(), state.output.begin() + n);
    }

protected:
    juce::SharedResourcePointer<MySharedData> shared;
};
