#pragma once

#include "framework/fx/EffectsHost.h"

class SamplePlayer;

// A sample player's effects chain. Beside its slots it carries an alias of every player parameter, so
// that the chain's screens and MIDI maps reach the player's controls, and it names the player's panels.
class SamplePlayerEffectsHost : public EffectsHost
{
public:
    explicit SamplePlayerEffectsHost(SamplePlayer* player);
    ~SamplePlayerEffectsHost() override;

    juce::StringArray getListOfControls() override;
    // Owned by the caller; null past the list, and in a headless host (see RackViews).
    juce::Component* createCustomControl(int n) override;
    void focus() override;
    // The mixing and transport panels in frames, the control-panel row, then one row per slot; owned by
    // the caller; none in a headless host (see RackViews).
    juce::Array<juce::Component*> buildUIArray() override;

    SamplePlayer* getSampler() const noexcept { return sampler; }

private:
    SamplePlayer* sampler;

    JUCE_DECLARE_NON_COPYABLE(SamplePlayerEffectsHost)
};
