#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A named mixer node of a plug-in object ("in", "out"). Its "Volume", "Pan", "Mute" and "Solo"
// parameters and meters arrive with the node itself; until then a block passes through unchanged.
class AudioNode
{
public:
    explicit AudioNode(const juce::String& nodeName) : name(nodeName) {}
    virtual ~AudioNode() = default;

    const juce::String& getName() const noexcept { return name; }

    // The owning plug-in's name reduced to letters, digits and "_", as the node's scenes use it.
    void setPluginName(const juce::String& pluginName);
    const juce::String& getPluginName() const noexcept { return pluginNodeName; }

    void prepareToPlay(double, int) {}
    void processAudio(juce::AudioBuffer<float>&) {} // audio thread

private:
    juce::String name, pluginNodeName;

    JUCE_DECLARE_NON_COPYABLE(AudioNode)
};
