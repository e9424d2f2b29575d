#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/turntable/PhaseMonitor.h"
#include "ui/turntable/TrackLoopControl.h"

#include <memory>

class SamplePlayer;
class Turntable;

// The "Loop Roll" panel of a deck or of a sample player: the row of note-length cells that rolls a loop while
// held, a length slider and roll button on the same two parameters, a tall speed slider and a small corner
// slider. The deck's form adds the phase monitor above the cells. Message thread.
class LoopRoller : public ColorShiftingComponent, public juce::TooltipClient
{
public:
    explicit LoopRoller(Turntable* turntable);
    explicit LoopRoller(SamplePlayer* samplePlayer);
    ~LoopRoller() override;

    Turntable* getDeck() const noexcept { return turntable; }
    SamplePlayer* getPlayer() const noexcept { return samplePlayer; }
    PhaseMonitor* getPhaseMonitor() const noexcept { return phaseMonitor.get(); }
    TrackLoopControl& getTrackLoopControl() noexcept { return *trackLoopControl; }
    QV_Slider& getSpeedSlider() noexcept { return *speedSlider; }
    QV_Slider& getCornerSlider() noexcept { return *cornerSlider; }
    QV_Slider& getLengthSlider() noexcept { return *lengthSlider; }
    QV_Button& getRollButton() noexcept { return *rollButton; }

    void paint(juce::Graphics&) override {}
    void resized() override;
    juce::String getTooltip() override { return "Loop Controls \nControl loops rolls, and play speed"; }

private:
    struct Params
    {
        MidiParam* length;
        MidiParam* trigger;
        MidiParam* corner;
    };
    void build(const Params& params);

    Turntable* const turntable = nullptr;
    SamplePlayer* const samplePlayer = nullptr;
    std::unique_ptr<PhaseMonitor> phaseMonitor;
    std::unique_ptr<TrackLoopControl> trackLoopControl;
    std::unique_ptr<QV_Slider> speedSlider;
    std::unique_ptr<QV_Slider> cornerSlider;
    std::unique_ptr<QV_Slider> lengthSlider;
    std::unique_ptr<QV_Button> rollButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoopRoller)
};
