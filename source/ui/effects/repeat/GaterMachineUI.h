#pragma once

#include "ui/effects/repeat/ChanceSequenceUI.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class GaterProcessor;

// The chance gate's panel: the step pattern over the upper half, the "Attack" and "Release" knobs side by
// side below it. Message thread.
class GaterMachineUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    // Gives the engine the makers of the GaterProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit GaterMachineUI(GaterProcessor* processor);
    ~GaterMachineUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;

    ChanceSequenceUI& getSequenceView() noexcept { return sequenceView; }
    QV_Slider& getSlider(int index) { return *sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }

private:
    GaterProcessor* processor;
    ChanceSequenceUI sequenceView;
    juce::OwnedArray<QV_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GaterMachineUI)
};
