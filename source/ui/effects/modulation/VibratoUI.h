#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <memory>

class VibratoProcessor;

// The vibrato's panel: the LFO's running waveform over a row of Mix, Freq, Delay, Depth and Skew. The
// graph's handle sets Freq and the effect's own Depth (the LFO's Amp is held at full scale). Message thread.
class VibratoUI : public ColorShiftingComponent
{
public:
    // Gives the engine the makers of the VibratoProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit VibratoUI(VibratoProcessor* processor);
    ~VibratoUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    WaveGeneratorGraph& getGraph() noexcept { return *graph; }

private:
    VibratoProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VibratoUI)
};
