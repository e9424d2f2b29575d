/*
 * Creates a slider for each parameter the host counts, but resized() shows and places only the
 * first.
 */
#include "ui/effects/utility/GainUI.h"

#include "effects/utility/GainProcessor.h"
#include "framework/plugin/PluginViews.h"

void GainUI::installMakers()
{
    using Of = GainProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new GainUI(&p); });
}

GainUI::GainUI(GainProcessor* p) : processor(p)
{
    // The host's count: a slot past the parameter array gets a control without a parameter.
    const int count = processor->getParameters().size();
    for (int i = 0; i < count; ++i)
    {
        auto* slider = sliders.add(new QV_Slider(i < processor->getNumParams() ? processor->getMidiParam(i) : nullptr));
        slider->style = QV_Slider::shapeFollowingStyle;
        addAndMakeVisible(slider);
    }
    setSize(150, 150);
}

GainUI::~GainUI()
{
    // removeLast() deletes the slider it removes, so they go from last to first while the panel
    // itself is still whole.
    while (! sliders.isEmpty())
        sliders.removeLast();
}

void GainUI::resized()
{
    if (sliders.isEmpty())
        return;
    auto& knob = *sliders.getFirst();
    knob.setVisible(true);
    // At 150 by 150 the knob starts at 75 - 30 = 45 and ends at 105 in both directions.
    knob.setBounds(getWidth() / 2 - knobSize / 2, getHeight() / 2 - knobSize / 2, knobSize, knobSize);
}
