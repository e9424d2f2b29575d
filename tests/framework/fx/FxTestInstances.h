#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A hosted instance of another maker as the chain sees it: multiplies its input by a gain and counts
// the blocks it ran.
class GainInstance : public juce::AudioPluginInstance
{
public:
    explicit GainInstance(float g = 2.0f, bool mono = false)
        : juce::AudioPluginInstance(BusesProperties()
                                        .withInput("In", mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(), true)
                                        .withOutput("Out", mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(), true)),
          gain(g)
    {
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        d.name = "Gain Instance";
        d.pluginFormatName = "Test";
        d.uniqueId = 77;
        d.fileOrIdentifier = "gain";
    }
    const juce::String getName() const override { return "Gain Instance"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        ++blocks;
        b.applyGain(gain);
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    float gain;
    std::atomic<int> blocks { 0 };
};
