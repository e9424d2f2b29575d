#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class QV_MidiKeyboardComponent;

// One of the two scroll buttons at the ends of the on-screen keyboard: a click moves the keyboard's
// first visible key to the next whole octave in its direction (-1 down, +1 up). The keyboard draws it.
class QV_MidiKeyboardUpDownButton : public juce::Button
{
public:
    QV_MidiKeyboardUpDownButton(QV_MidiKeyboardComponent& owner, int direction);
    ~QV_MidiKeyboardUpDownButton() override;

    int getDirection() const noexcept { return delta; }

    using juce::Button::clicked;
    void clicked() override;
    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    QV_MidiKeyboardComponent& owner;
    int delta;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_MidiKeyboardUpDownButton)
};
