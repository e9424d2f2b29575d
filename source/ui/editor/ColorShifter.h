#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// A small square panel with hue, saturation and brightness sliders over a rainbow strip. Every change
// rebuilds the default look-and-feel's palette from the chosen colour and re-colours the window at once.
// It closes (deletes itself) as soon as neither it nor a child has the keyboard focus, found by a 100 ms
// check, and is deleted at shutdown should it still be open. Message thread.
class ColorShifter : public ColorShiftingComponent,
                     public juce::Slider::Listener,
                     public juce::Timer,
                     private juce::DeletedAtShutdown
{
public:
    static constexpr int defaultSize = 150;
    static constexpr int focusCheckPeriodMs = 100;

    explicit ColorShifter(juce::Colour colour);
    ~ColorShifter() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged(juce::Slider* slider) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    // Deletes the panel once the keyboard focus has left it.
    void timerCallback() override;

    juce::Slider& getHueSlider() noexcept { return hueSlider; }
    juce::Slider& getSaturationSlider() noexcept { return saturationSlider; }
    juce::Slider& getBrightnessSlider() noexcept { return brightnessSlider; }
    juce::Colour getCurrentColour() const noexcept { return currentColour; }

private:
    void applyColour();

    juce::Slider hueSlider, saturationSlider, brightnessSlider;
    juce::Colour currentColour { juce::Colours::black };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ColorShifter)
};
