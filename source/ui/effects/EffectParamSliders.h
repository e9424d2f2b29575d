#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/QV_Slider.h"

// One slider per parameter of the effect, in parameter order, shown on the panel; the editors then lay
// them out. refreshLabels makes each label show its parameter at once. Message thread.
namespace EffectParamSliders
{
inline void add(juce::Component& panel, InternalPlugin& effect, juce::OwnedArray<QV_Slider>& sliders,
                bool refreshLabels)
{
    for (int i = 0; i < effect.getNumParams(); ++i)
    {
        auto* slider = sliders.add(new QV_Slider(effect.getMidiParam(i)));
        panel.addAndMakeVisible(slider);
        if (refreshLabels)
            slider->refreshLabel();
    }
}
} // namespace EffectParamSliders
