#pragma once

#include "ui/toolkit/QV_MidiKeyboardComponent.h"

// The keys of the on-screen keyboard: JUCE's keyboard component, drawing through its owner's hooks. Its
// own scroll buttons stay hidden (the owner shows its own in their places) and it leaves the computer keys
// to the owner.
class QV_MidiKeyboardComponent::Keys : public juce::MidiKeyboardComponent
{
public:
    Keys(QV_MidiKeyboardComponent& owner, juce::MidiKeyboardState& keyboardState, Orientation startOrientation);
    ~Keys() override;

    juce::String getWhiteNoteText(int midiNoteNumber) override { return owner.getWhiteNoteText(midiNoteNumber); }
    void drawWhiteNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour lineColour, juce::Colour textColour) override
    {
        owner.drawWhiteNote(midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);
    }
    void drawBlackNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour noteFillColour) override
    {
        owner.drawBlackNote(midiNoteNumber, g, area, isDown, isOver, noteFillColour);
    }
    bool mouseDownOnKey(int midiNoteNumber, const juce::MouseEvent& e) override
    {
        return owner.mouseDownOnKey(midiNoteNumber, e);
    }
    bool mouseDraggedToKey(int midiNoteNumber, const juce::MouseEvent& e) override
    {
        return owner.mouseDraggedToKey(midiNoteNumber, e);
    }
    // Unused here: the keys reach the owner, which holds the mapping.
    bool keyStateChanged(bool) override { return false; }
    bool keyPressed(const juce::KeyPress&) override { return false; }

    void resized() override;

    // Moves the first visible key to a fractional note (JUCE keeps its fractional setter for its wheel).
    void moveFirstKeyTo(float noteNumber);
    // JUCE's own scroll buttons, which decide where and whether the owner's are shown.
    juce::Component* getJuceScrollButton(bool up) const;

private:
    QV_MidiKeyboardComponent& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Keys)
};
