#pragma once

#include "framework/params/ObjectWithParamArray.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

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

    // The pipeline's calls; empty slots leave the block as it is.
    void prepareToPlay(double, int) {}
    void processMidi(juce::MidiBuffer&, juce::MidiBuffer&) {} // audio thread
    void applyEffects(juce::AudioBuffer<float>&, juce::MidiBuffer&) {} // audio thread

private:
    juce::String name, displayName;
    int numSlots = 0;

    JUCE_DECLARE_NON_COPYABLE(EffectsHost)
};
