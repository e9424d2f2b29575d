#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/sampler/WaveformViewer.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The transport panel of a sample player. Until the transport controls exist it holds the player's waveform
// view over its top half and names its player below it.
class SamplePlayerUI : public juce::Component
{
public:
    explicit SamplePlayerUI(SamplePlayer* player);

    SamplePlayer* getSampler() const noexcept { return dynamic_cast<SamplePlayer*>(sampler.get()); }
    WaveformViewer& getWaveform() noexcept { return waveform; }
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::WeakReference<InternalPlugin> sampler;
    WaveformViewer waveform;

    JUCE_DECLARE_NON_COPYABLE(SamplePlayerUI)
};
