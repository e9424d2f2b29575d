#pragma once

#include "sampler/player/SamplePlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The transport panel of a sample player. Until the sampler screens exist it names its player and shows
// what it plays.
class SamplePlayerUI : public juce::Component
{
public:
    explicit SamplePlayerUI(SamplePlayer* player);

    SamplePlayer* getSampler() const noexcept { return dynamic_cast<SamplePlayer*>(sampler.get()); }
    void paint(juce::Graphics& g) override;

private:
    juce::WeakReference<InternalPlugin> sampler;

    JUCE_DECLARE_NON_COPYABLE(SamplePlayerUI)
};
