#pragma once

#include "framework/plugin/InternalPlugin.h"

// "Gain": one gain in decibels for every channel, ramped linearly over each block from the gain of the
// block before.
class GainProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 43;

    GainProcessor();
    ~GainProcessor() override;

    const juce::String getName() const override { return "Gain"; }
    void releaseResources() override {}
    void prepareToPlay_internal(double, int) override {}
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value&) override {}
    juce::Component* createNativeUI() override; // ui/effects/utility/GainUI.cpp

    double getPreviousGain() const noexcept { return previousGain; }

private:
    double previousGain = 0.0; // the first block fades in from silence

    JUCE_DECLARE_NON_COPYABLE(GainProcessor)
};
