#pragma once

#include "framework/fx/EffectsHost.h"

// A reference to the chain a screen currently shows. It can be pointed at another chain (unless
// locked) and forwards every change of the chain it points at. Message thread.
class EffectsReferencer : public juce::ChangeBroadcaster,
                          public juce::ChangeListener,
                          public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EffectsReferencer>;

    EffectsReferencer();
    explicit EffectsReferencer(EffectsHost* host);
    ~EffectsReferencer() override;

    void setEffectsHost(EffectsHost* host);
    EffectsHost* getEffectsHost() const { return chain.get(); }
    juce::String getEffectHostName() const;

    void setLocked(bool shouldLock) noexcept { locked = shouldLock; }
    bool isLocked() const noexcept { return locked; }
    juce::Value& getNameValue() noexcept { return name; }

    void loadMap(juce::ValueTree tree);
    void saveMap(juce::ValueTree tree);
    void processMidi(juce::MidiBuffer&, juce::MidiBuffer&) {}

    void changeListenerCallback(juce::ChangeBroadcaster*) override { sendChangeMessage(); }

private:
    bool mapsApply() const;

    juce::WeakReference<EffectsHost> chain;
    juce::Value name;
    bool locked = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(EffectsReferencer)
    JUCE_DECLARE_NON_COPYABLE(EffectsReferencer)
};
