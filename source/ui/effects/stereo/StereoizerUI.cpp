/*
 * Creates the goniometer and the sliders, then lays the sliders out in equal columns in front of
 * it. Both must exist before the constructor's setSize(), which runs resized() at once, and that
 * dereferences the goniometer.
 */
#include "ui/effects/stereo/StereoizerUI.h"

#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectParamSliders.h"

#include "effects/stereo/StereoizerProcessor.h"
#include "ui/toolkit/StyleSheet.h"

void StereoizerUI::installMakers()
{
    using Of = StereoizerProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new StereoizerUI(&p); });
}

StereoizerUI::StereoizerUI(StereoizerProcessor* p)
    : processor(p), goniometer(std::make_unique<Goniometer>(p->getDisplayQueue(0), p->getDisplayQueue(1)))
{
    processor->addChangeListener(this);
    EffectParamSliders::add(*this, *processor, sliders, false);
    addAndMakeVisible(*goniometer);
    setSize(400, 300);
}

StereoizerUI::~StereoizerUI() { processor->removeChangeListener(this); }

void StereoizerUI::paint(juce::Graphics& g) { g.fillAll(findColour(StyleSheet::backgroundColorId)); }

void StereoizerUI::resized()
{
    goniometer->setBounds(getLocalBounds().reduced(4));
    goniometer->toBack();

    auto area = getLocalBounds().reduced(10);
    // At 400 by 300 this leaves a strip 130 px high from y 160 for the sliders; at 170 px of
    // height or less nothing is left.
    area.removeFromTop(juce::jmin(150, area.getHeight()));
    if (sliders.isEmpty())
        return;
    // The check above also guards this division; four sliders on a 400 px panel get 95 px each.
    const int column = (getWidth() - 20) / sliders.size();
    for (auto* slider : sliders)
        slider->setBounds(area.removeFromLeft(column).reduced(4));
}
