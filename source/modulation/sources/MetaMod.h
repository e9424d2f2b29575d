#pragma once

#include "modulation/sources/AutoMod.h"

#include <memory>

// A macro knob: outputs "Meta" / 100 on every sample, so one control moves every parameter linked to it
// by its link depth. It keeps no state of its own: the owner's meta list supplies them.
class MetaMod : public AutoMod
{
public:
    MetaMod();
    ~MetaMod() override;

    using AutoMod::trigger;
    void trigger(bool) override {}
    // Runs whether or not the source is enabled; the accumulation skips disabled sources.
    void processAutomation(ModState::Ptr state) override;
    void saveScene(juce::ValueTree) override {}
    juce::Component* getEditor() override { return nullptr; } // a meta knob has no panel of its own

    MidiParam& getMetaParam() noexcept { return *meta; }

private:
    std::unique_ptr<MidiParam> meta;

    JUCE_DECLARE_NON_COPYABLE(MetaMod)
};
