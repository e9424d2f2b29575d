#pragma once

#include "framework/plugin/InternalPlugin.h"

// A plug-in object with a name that needs filtering, three parameters (the last kept in the settings only)
// and a scene of its own.
class SceneTestPlugin : public InternalPlugin
{
public:
    SceneTestPlugin()
        : InternalPlugin(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        for (const auto* name : { "Cutoff", "Drive", "Window" })
            addParam(new MidiParam(name, juce::NormalisableRange<float>(0.0f, 10.0f)));
        getMidiParam(2)->setSettingsMode(MidiParam::valueInSettings);
    }

    const juce::String getName() const override { return "My FX!"; }
    void prepareToPlay_internal(double, int) override {}
    void processBlock_internal(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createNativeUI() override { return nullptr; }

    void saveScene(juce::ValueTree node) override
    {
        node.setProperty("character", character, nullptr);
        node.getOrCreateChildWithName("voicing", nullptr).setProperty("voices", voices, nullptr);
    }

    void loadScene(juce::ValueTree node) override
    {
        ++sceneLoads;
        character = node.getProperty("character", character).toString();
        voices = node.getChildWithName("voicing").getProperty("voices", voices);
        // A slow subclass scene, so that a load can be caught while it runs.
        for (int i = 0; i < sceneDelayMs && ! juce::Thread::currentThreadShouldExit(); ++i)
            juce::Thread::sleep(1);
    }

    juce::String character { "plain" };
    int voices = 1;
    std::atomic<int> sceneLoads { 0 };
    int sceneDelayMs = 0;
};
