#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class GainProcessor;

// The gain effect's panel: one 60 px knob in the centre. Message thread.
class GainUI : public ColorShiftingComponent
{
public:
    // Gives the engine the makers of the GainProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int knobSize = 60;

    explicit GainUI(GainProcessor* processor);
    ~GainUI() override;

    void resized() override;

    int getNumSliders() const noexcept { return sliders.size(); }
    QV_Slider& getSlider(int index) { return *sliders[index]; }

private:
    GainProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainUI)
};
