#pragma once

#include "ui/effects/convolution/TessarineUI.h"

// The reverb's column of knobs: "Mix", "Push" and "PreDelay" across the panel, the four bands below in a
// narrower column. "Out" has no knob here: the output meter is its fader. Message thread.
class TessarineUI::ParamPanel : public ColorShiftingComponent
{
public:
    explicit ParamPanel(TessarineProcessor* processor);
    ~ParamPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumSliders() const noexcept { return sliders.size(); }
    QV_Slider& getSlider(int index) { return *sliders[index]; }

private:
    TessarineProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamPanel)
};
