/*
 * A button that keeps only a direction, reduced to -1 or +1 with zero counting as +1, and passes
 * its clicks and its painting to the keyboard.
 */
#include "ui/toolkit/QV_MidiKeyboardUpDownButton.h"

#include "ui/toolkit/QV_MidiKeyboardComponent.h"

QV_MidiKeyboardUpDownButton::QV_MidiKeyboardUpDownButton(QV_MidiKeyboardComponent& keyboard, int direction)
    : juce::Button({}), owner(keyboard), delta(direction < 0 ? -1 : 1)
{
    // Holds because drawUpDownButton starts by filling the whole area.
    setOpaque(true);
}

QV_MidiKeyboardUpDownButton::~QV_MidiKeyboardUpDownButton() = default;

void QV_MidiKeyboardUpDownButton::clicked() { owner.scrollByOctave(delta); }

void QV_MidiKeyboardUpDownButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    owner.drawUpDownButton(g, getWidth(), getHeight(), isMouseOver, isButtonDown, delta > 0);
}
