#pragma once

#include <juce_core/juce_core.h>

// A modulation source. The kinds and their links to parameters arrive with the modulation engine; an
// object starts with one source of kind none.
class AutoMod : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutoMod>;

    enum MOD_TYPE
    {
        NONE = 0,
        LFO = 1,
        ENV_FOLLOWER = 2,
        ADSR = 3,
        STEP_SEQUENCER = 4,
        META = 5,
        CURVE = 6,
        MIDI = 7,
        AUDIO = 8
    };

    // The running state of one source for one owner.
    class ModState : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ModState>;
    };

    AutoMod() = default;
    ~AutoMod() override = default;

    MOD_TYPE getType() const noexcept { return NONE; }
    int getNumLinks() const noexcept { return 0; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(AutoMod)
    JUCE_DECLARE_NON_COPYABLE(AutoMod)
};
