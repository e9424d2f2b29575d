#pragma once

#include "support/BareProcessor.h"

#include <atomic>

// A hosted instance of another maker as the chain sees it: multiplies its input by a gain and counts
// the blocks it ran.
class GainInstance : public BareProcessor<juce::AudioPluginInstance>
{
public:
    explicit GainInstance(float g = 2.0f, bool mono = false)
        : BareProcessor(
            BusesProperties()
                .withInput("In", mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(), true)
                .withOutput("Out", mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(), true)),
          gain(g)
    {}

    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        d.name = "Gain Instance";
        d.pluginFormatName = "Test";
        d.uniqueId = 77;
        d.fileOrIdentifier = "gain";
    }
    const juce::String getName() const override { return "Gain Instance"; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        ++blocks;
        b.applyGain(gain);
    }

    float gain;
    std::atomic<int> blocks { 0 };
};
