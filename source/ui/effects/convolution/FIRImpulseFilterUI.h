#pragma once

#include "ui/effects/convolution/IR_Histogram.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class ConvolutionProcessor;

// The convolution engine's own small panel: its "Mix" knob and the response view's frame. The "load"
// button is laid out but never shown: responses are chosen in the reverb's editor. Message thread.
class FIRImpulseFilterUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    // Gives the engine the makers of the ConvolutionProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit FIRImpulseFilterUI(ConvolutionProcessor* engine);
    ~FIRImpulseFilterUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void buttonClicked(juce::Button*) override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void refreshUI() {}

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    juce::DrawableButton& getLoadButton() noexcept { return loadButton; }
    IR_Histogram& getHistogram() noexcept { return histogram; }

private:
    ConvolutionProcessor* engine;
    juce::OwnedArray<QV_Slider> sliders;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    IR_Histogram histogram;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FIRImpulseFilterUI)
};
