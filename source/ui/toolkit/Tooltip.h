#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// A value read-out that follows the sliders it listens to: on each change (while enabled) it shows the
// slider's name and value just below the slider, then shrinks and fades out over two seconds. Nothing in
// the screens creates one yet. Message thread.
class Tooltip : public ColorShiftingComponent, public juce::Slider::Listener, private juce::DeletedAtShutdown
{
public:
    static constexpr int fadeDurationMs = 2000;

    Tooltip();
    ~Tooltip() override;

    void setEnabledFlag(bool on) noexcept { enabled = on; }
    bool isEnabledFlag() const noexcept { return enabled; }
    const juce::String& getText() const noexcept { return text; }

    // The shown text: the slider's name and its value with two decimals.
    static juce::String textFor(const juce::Slider& slider);

    void sliderValueChanged(juce::Slider* slider) override;
    void paint(juce::Graphics& g) override;

private:
    bool enabled = false;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tooltip)
};
