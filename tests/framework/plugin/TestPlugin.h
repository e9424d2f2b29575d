/*
 * Gives tests a stereo plug-in whose audio callback leaves the buffer untouched and only updates
 * two public counters, to be read after blocks have been sent through it.
 */
#pragma once

#include "framework/plugin/InternalPlugin.h"

// A minimal plug-in object for tests: passes audio, counts its blocks and their lengths.
class TestPlugin : public InternalPlugin
{
public:
    explicit TestPlugin(int numParams = 0, int typeNumber = -1)
        : InternalPlugin(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        uniqueId = typeNumber;
        // With numParams 3 the ids are p0, intPlugEnabled and p2. Index 1 exists only from two
        // parameters up, hence the check before it is renamed.
        for (int i = 0; i < numParams; ++i)
            addParam(new MidiParam(i == 1 ? "intPlugEnabled" : "p" + juce::String(i),
                                   juce::NormalisableRange<float>(0.0f, 1.0f)));
        if (numParams > 1)
            getMidiParam(1)->setName("Enabled");
    }

    // Stopped here, while the object is still a whole TestPlugin and its overrides can be called.
    ~TestPlugin() override { stopLoadThreads(); }

    const juce::String getName() const override { return "Test Plugin"; }
    void prepareToPlay_internal(double, int) override {}
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocks;
        longestBlock = juce::jmax(longestBlock, buffer.getNumSamples());
    }
    juce::Component* createNativeUI() override { return nullptr; }

    int blocks = 0, longestBlock = 0;
};
