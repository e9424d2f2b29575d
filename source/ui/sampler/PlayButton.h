#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/toolkit/QV_Button.h"

// The transport panel's small button on "Play": on while the player plays, whatever the parameter's value.
// It holds its player weakly and repaints on the player's change messages. Message thread.
class PlayButton : public QV_Button
{
public:
    explicit PlayButton(SamplePlayer* player);
    ~PlayButton() override;

    // Whether the face shows on now.
    bool isShownOn() const;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    SamplePlayer* getSampler() const { return dynamic_cast<SamplePlayer*>(sampler.get()); }

    juce::WeakReference<InternalPlugin> sampler;

    JUCE_DECLARE_NON_COPYABLE(PlayButton)
};
