#pragma once

#include "framework/params/ObjectWithParamArray.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <memory>

// The effects chain of a plug-in object. Its slots and their plug-ins arrive with the chain engine;
// here it has its names and the number of slots it was given, all empty.
class EffectsHost : public ObjectWithParamArray, public juce::ChangeBroadcaster
{
public:
    explicit EffectsHost(const juce::String& hostName) : name(hostName) {}
    ~EffectsHost() override = default;

    const juce::String& getName() const noexcept { return name; }
    void setDisplayName(const juce::String& n) { displayName = n; }
    const juce::String& getDisplayName() const noexcept { return displayName; }

    void addEmptySlot() { ++numSlots; }
    int getNumSlots() const noexcept { return numSlots; }

    // A slot's hosted plug-in (null while the slot is empty or out of range) and the slot's own parameter
    // array. The stand-in's slots never hold one; owners with chains of their own override them.
    virtual juce::AudioPluginInstance* getPlugin(int) const { return nullptr; }
    virtual const ObjectWithParamArray* getSlotParamArray(int) const { return nullptr; }

    // Loading into the first free slot; false while no slot can hold a plug-in.
    virtual bool loadEffect(std::unique_ptr<juce::PluginDescription>) { return false; }

    // The play head the hosted plug-ins follow.
    void setPlayHead(juce::AudioPlayHead* p) noexcept { playHead = p; }
    juce::AudioPlayHead* getPlayHead() const noexcept { return playHead; }

    // The pipeline's calls; empty slots leave the block as it is.
    void prepareToPlay(double, int) {}
    void processMidi(juce::MidiBuffer&, juce::MidiBuffer&) {} // audio thread
    void applyEffects(juce::AudioBuffer<float>&, juce::MidiBuffer&) {} // audio thread

private:
    juce::String name, displayName;
    int numSlots = 0;
    juce::AudioPlayHead* playHead = nullptr;

    JUCE_DECLARE_NON_COPYABLE(EffectsHost)
};
