#pragma once

#include "ui/goniometer/Goniometer.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <memory>

class FlangerProcessor;

// The flanger's panel: the LFO's waveform (its shape only, no running trace) with Depth and Freq strips,
// four knobs under it, and the goniometer of the delayed signal, whose handle sets Feedback and Spread.
// Message thread.
class FlangerUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::SettableTooltipClient
{
public:
    // Gives the engine the makers of the FlangerProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit FlangerUI(FlangerProcessor* processor);
    ~FlangerUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void buttonClicked(juce::Button*) override {}

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    Goniometer& getGoniometer() noexcept { return goniometer; }

private:
    WaveGeneratorGraph graph;
    Goniometer goniometer;
    FlangerProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlangerUI)
};
