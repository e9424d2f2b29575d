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

    ~SceneTestPlugin() override { stopLoadThreads(); }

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
        if (onLoadScene)
            onLoadScene();
        character = node.getProperty("character", character).toString();
        voices = node.getChildWithName("voicing").getProperty("voices", voices);
        // A slow subclass scene, so that a load can be caught while it runs.
        for (int i = 0; i < sceneDelayMs && ! juce::Thread::currentThreadShouldExit(); ++i)
            juce::Thread::sleep(1);
    }

    juce::String character { "plain" };
    int voices = 1;
    std::atomic<int> sceneLoads { 0 };
    std::atomic<int> sceneDelayMs { 0 }; // a test changes it while a load runs
    std::function<void()> onLoadScene;
};

inline juce::MemoryBlock saveState(InternalPlugin& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation(block);
    return block;
}

inline void loadState(InternalPlugin& plugin, const juce::MemoryBlock& block)
{
    plugin.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

inline juce::ValueTree treeOf(const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData(block.getData(), block.getSize());
}

inline juce::MemoryBlock chunkOf(const juce::ValueTree& root)
{
    juce::MemoryOutputStream out;
    root.writeToStream(out);
    return out.getMemoryBlock();
}

// A state holding only the given plug-in node.
inline juce::MemoryBlock stateWithNode(const juce::ValueTree& node)
{
    juce::ValueTree root("state");
    root.appendChild(node, nullptr);
    return chunkOf(root);
}

// An object with every part of its state away from the defaults.
inline void makeDistinct(SceneTestPlugin& plugin)
{
    plugin.getMidiParam(0)->setParamValue(7.5f);
    plugin.getMidiParam(1)->setParamValue(2.25f);
    plugin.getMidiParam(2)->setParamValue(9.0f);
    plugin.character = "warm";
    plugin.voices = 5;
    auto meta = plugin.getCurrentMetadata();
    meta.setProperty("name", "Bright Pad", nullptr);
    meta.setProperty("pack", "Factory", nullptr);
    meta.addChild(juce::ValueTree("asset", { { "id", 42 } }), 0, nullptr);

    auto lfo = plugin.addMod(AutoMod::LFO);
    lfo->addLink(plugin.getMidiParam(0), 0.5f);
    lfo->addLink(plugin.getMidiParam(1), -0.25f);
    plugin.addMetaMod()->addLink(plugin.getMidiParam(1), 1.0f);
    plugin.addMidiMod();
    plugin.getInputNode().volume.setParamValue(0.5f);
    plugin.getOutputNode().pan.setParamValue(-30.0f);
}
