/*
 * Adapts JUCE's keyboard component so that it lays out and scrolls the keys while its owner deals
 * with focus and the visible scroll buttons. Each layout pass ends by notifying the owner, and
 * getJuceScrollButton gives access to JUCE's own two buttons. Scrolling to a fractional note
 * combines JUCE's whole-note setter with a synthetic wheel event for the remainder.
 */
#include "ui/toolkit/QV_MidiKeyboardKeys.h"

#include <cmath>

QV_MidiKeyboardComponent::Keys::Keys(QV_MidiKeyboardComponent& keyboard, juce::MidiKeyboardState& keyboardState,
                                     Orientation startOrientation)
    : juce::MidiKeyboardComponent(keyboardState, startOrientation), owner(keyboard)
{
    juce::MidiKeyboardComponent::clearKeyMappings();
    // Focus goes to the owner, which plays the computer keys.
    setWantsKeyboardFocus(false);
}

QV_MidiKeyboardComponent::Keys::~Keys() = default;

juce::Component* QV_MidiKeyboardComponent::Keys::getJuceScrollButton(bool up) const
{
    // JUCE adds its scroll-down button first, then its scroll-up button.
    int found = 0;
    // The count advances only on buttons, because the cast is tested first; other children are
    // skipped. With too few buttons the result is null.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::Button*>(child) != nullptr && found++ == (up ? 1 : 0))
            return child;
    return nullptr;
}

void QV_MidiKeyboardComponent::Keys::resized()
{
    juce::MidiKeyboardComponent::resized();
    // Comes after the base layout, so the owner sees the keys and buttons in their new places.
    owner.keysLaidOut();
}

void QV_MidiKeyboardComponent::Keys::moveFirstKeyTo(float noteNumber)
{
    // Casting NaN or infinity to int below would be undefined.
    if (! std::isfinite(noteNumber))
        return;
    const float whole = std::floor(noteNumber);
    setLowestVisibleKey(static_cast<int>(whole));
    const float fraction = noteNumber - whole;
    if (fraction <= 0.0f || getKeyWidth() <= 0.0f)
        return;

    // The wheel moves the first key by minus the delta times the key width, along the axis of the keys.
    juce::MouseWheelDetails wheel {};
    // JUCE multiplies this by the key width again: for note 60.25 and keys 16 wide it is -0.25 /
    // 16, which takes the first key from 60 to 60.25.
    const float amount = -fraction / getKeyWidth();
    if (getOrientation() == horizontalKeyboard)
        wheel.deltaX = amount;
    else
        wheel.deltaY = getOrientation() == verticalKeyboardFacingLeft ? amount : -amount;
    const auto origin = juce::Point<float>();
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), origin, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, this, this, juce::Time(), origin, juce::Time(),
                                 0, false);
    juce::KeyboardComponentBase::mouseWheelMove(event, wheel);
}
