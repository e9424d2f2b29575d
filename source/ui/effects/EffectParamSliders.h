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

// Gives the slider its own name; only a new name refreshes the label (each refresh repaints it).
inline void relabel(QV_Slider& slider, const juce::String& name)
{
    if (slider.getName() == name)
        return;
    slider.setName(name);
    slider.refreshLabel();
}
} // namespace EffectParamSliders
