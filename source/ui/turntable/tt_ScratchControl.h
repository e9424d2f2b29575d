#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class Turntable;

// The deck's "Scratching" panel: the deck's scratch value as a tall strip, the "Touch" button and the
// "Friction" and "Sensitivity" knobs, gathered mainly so they can be mapped to MIDI controls. Holding the
// mouse on the strip holds "Touch" on, as a finger on the record would. Message thread.
class tt_ScratchControl : public ColorShiftingComponent, public juce::Button::Listener, public juce::TooltipClient
{
public:
    explicit tt_ScratchControl(Turntable* turntable);
    ~tt_ScratchControl() override;

    Turntable* getBound() const noexcept { return turntable; }
    QV_Slider& getScratchSlider() noexcept { return *scratchSlider; }
    QV_Button& getTouchButton() noexcept { return *touchButton; }
    QV_Slider& getFrictionSlider() noexcept { return *frictionSlider; }
    QV_Slider& getSensitivitySlider() noexcept { return *sensitivitySlider; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics&) override {}
    void resized() override;
    juce::String getTooltip() override { return "Scratching \nScratching controls - for midi mapping"; }
    void buttonClicked(juce::Button*) override {}
    void buttonStateChanged(juce::Button*) override {}

private:
    void setTouch(float value);

    std::unique_ptr<QV_Slider> scratchSlider;
    std::unique_ptr<QV_Button> touchButton;
    std::unique_ptr<QV_Slider> frictionSlider;
    std::unique_ptr<QV_Slider> sensitivitySlider;
    Turntable* const turntable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(tt_ScratchControl)
};
