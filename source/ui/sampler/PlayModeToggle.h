#pragma once

#include "sampler/player/SamplePlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Shows the player's play mode as a symbol (loop, one-shot arrow, gated bar, track list) and steps the
// player to its next mode on a click. Holds its player weakly. Message thread.
class PlayModeToggle : public juce::Component, public juce::SettableTooltipClient, public juce::ChangeListener
{
public:
    explicit PlayModeToggle(SamplePlayer* player);
    ~PlayModeToggle() override;

    // The style sheet icon the symbol area shows now, null for the drawn arrow and bar.
    const juce::DrawablePath* symbolIcon() const;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    SamplePlayer* getSampler() const { return dynamic_cast<SamplePlayer*>(sampler.get()); }

    juce::WeakReference<InternalPlugin> sampler;

    JUCE_DECLARE_NON_COPYABLE(PlayModeToggle)
};
