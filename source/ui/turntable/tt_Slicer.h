#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/turntable/LoopWaveform.h"

#include <memory>

class MySharedData;
class Turntable;

// The deck's "Slicer" panel: eight buttons that jump between the eighths of the last measure, the measure
// itself as a picture, and knobs for the stutter length ("Slice Length") and the pitch ("Play Speed").
// Message thread.
class tt_Slicer : public ColorShiftingComponent, public juce::TooltipClient
{
public:
    static constexpr int buttonHeight = 22;
    static constexpr int waveformHeight = 55;

    explicit tt_Slicer(Turntable* turntable);
    ~tt_Slicer() override;

    Turntable* getBound() const noexcept { return turntable; }
    QV_Slider& getStutterSlider() noexcept { return *stutterSlider; }
    QV_Slider& getPitchSlider() noexcept { return *pitchSlider; }
    LoopWaveform& getLoopWaveform() noexcept { return *loopWaveform; }
    QV_Button& getSliceButton(int i) noexcept { return *sliceButtons.getUnchecked(i); }
    int getNumSliceButtons() const noexcept { return sliceButtons.size(); }

    void paint(juce::Graphics&) override {}
    void resized() override;
    juce::String getTooltip() override { return "Slicer \nJump between points in the last measure"; }

private:
    std::unique_ptr<QV_Slider> stutterSlider;
    std::unique_ptr<QV_Slider> pitchSlider;
    std::unique_ptr<LoopWaveform> loopWaveform;
    juce::OwnedArray<QV_Button> sliceButtons;
    juce::SharedResourcePointer<MySharedData> sharedData;
    Turntable* const turntable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(tt_Slicer)
};
