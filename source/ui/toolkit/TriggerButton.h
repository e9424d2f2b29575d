#pragma once

#include "ui/toolkit/QV_Button.h"

#include <functional>

// A parameter button split in two: its left half toggles the parameter as any QV_Button does, its right
// half only calls onClick (a trigger). It shows whether its owner is armed and active, and repaints 15
// times a second to follow them. Message thread.
class TriggerButton : public QV_Button, private juce::Timer
{
public:
    static constexpr int repaintIntervalMs = 66;

    explicit TriggerButton(MidiParam* param);
    ~TriggerButton() override;

    // The face colours for the owner's on state and the armed and active answers.
    void refreshColorsByState(bool on);

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    juce::Path triggerPath;
    float triggerWidth = 0.4f;
    std::function<bool()> isArmed = [] { return false; };
    std::function<bool()> isActive = [] { return false; };

private:
    void timerCallback() override { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TriggerButton)
};
