/*
 * Builds the gate's panel by handing the processor's sequencer to a step view and its parameters
 * to EffectParamSliders, then finds each knob in the slider array by its parameter index when
 * laying out.
 */
#include "ui/effects/repeat/GaterMachineUI.h"

#include "effects/glitch/GaterProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectParamSliders.h"

void GaterMachineUI::installMakers()
{
    using Of = GaterProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new GaterMachineUI(&p); });
}

GaterMachineUI::GaterMachineUI(GaterProcessor* p) : processor(p), sequenceView(&p->getSequencer())
{
    addAndMakeVisible(sequenceView);
    EffectParamSliders::add(*this, *processor, sliders, false);
    setTooltip("Gater Machine\nA simple Gater effect, used to stutter short portions of the audio");
    setFocusContainerType(FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);
    // Setting the size comes last because it calls resized(), which looks the knobs up in the
    // slider array; before add() has filled it, both would stay unplaced.
    setSize(450, 200);
}

GaterMachineUI::~GaterMachineUI() { sliders.clear(); }

void GaterMachineUI::resized()
{
    sequenceView.setBounds(0, 0, getWidth(), getHeight() / 2);
    sequenceView.setVisible(true);
    const int bottom = sequenceView.getBottom();
    const int side = getHeight() - bottom;
    if (sliders.size() > GaterProcessor::attackIndex)
        sliders[GaterProcessor::attackIndex]->setBounds(0, bottom + 5, side, side);
    if (sliders.size() > GaterProcessor::releaseIndex)
        sliders[GaterProcessor::releaseIndex]->setBounds(side, bottom + 5, side, side);
}
