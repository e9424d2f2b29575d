#pragma once

#include "sampler/player/SamplePlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One pad of the pads grid. Until the sampler screens exist it shows whether its player holds a sound and
// plays it.
class SamplerPad : public juce::Component
{
public:
    explicit SamplerPad(SamplePlayer* player);

    SamplePlayer* getSampler() const noexcept { return dynamic_cast<SamplePlayer*>(sampler.get()); }
    void paint(juce::Graphics& g) override;

private:
    juce::WeakReference<InternalPlugin> sampler;

    JUCE_DECLARE_NON_COPYABLE(SamplerPad)
};
