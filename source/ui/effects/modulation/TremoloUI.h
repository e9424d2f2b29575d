#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <memory>

class TremoloProcessor;

// The tremolo's panel: Skew and Mix in the top row, the LFO's running waveform with Depth as a strip at
// its left and Freq as a strip under it. Message thread.
class TremoloUI : public ColorShiftingComponent, public juce::Value::Listener, public juce::SettableTooltipClient
{
public:
    // Gives the engine the makers of the TremoloProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit TremoloUI(TremoloProcessor* processor);
    ~TremoloUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void valueChanged(juce::Value&) override {}

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    WaveGeneratorGraph& getGraph() noexcept { return *graph; }

private:
    TremoloProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TremoloUI)
};
