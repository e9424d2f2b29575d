#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/toolkit/QV_Button.h"

// The transport panel's small button on "Stop": on while the player is stopped, whatever the parameter's value.
// It holds its player weakly and repaints on the player's change messages. Message thread.
class StopButton : public QV_Button
{
public:
    explicit StopButton(SamplePlayer* player);
    ~StopButton() override;

    // Whether the face shows on now.
    bool isShownOn() const;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    SamplePlayer* getSampler() const { return dynamic_cast<SamplePlayer*>(sampler.get()); }

    juce::WeakReference<InternalPlugin> sampler;

    JUCE_DECLARE_NON_COPYABLE(StopButton)
};
