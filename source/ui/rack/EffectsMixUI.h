#pragma once

#include "framework/fx/EffectsHost.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The rack's first row: the chain's mix strip.
class EffectsHost::EffectsMixUI : public ColorShiftingComponent
{
public:
    EffectsMixUI() = default;

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::green); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectsMixUI)
};
