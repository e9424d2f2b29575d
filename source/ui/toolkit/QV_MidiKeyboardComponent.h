#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

class QV_MidiKeyboardUpDownButton;

// A clickable piano keyboard that shows and plays the notes of a keyboard state. The keys themselves are
// JUCE's keyboard component (its key geometry, mouse handling and 50 ms following of the state); this panel
// draws them in the interface's look (white keys drifting in hue along the keyboard, C labels only where
// the keys are wide enough), scrolls by octaves with its own two buttons and plays the computer keys "a"
// to ";" from the mapping octave. Message thread.
class QV_MidiKeyboardComponent : public ColorShiftingComponent, public juce::ChangeBroadcaster
{
public:
    using Orientation = juce::KeyboardComponentBase::Orientation;
    // Whether the computer key with the code is held down now.
    using KeyDownQuery = std::function<bool(int keyCode)>;

    static constexpr float defaultKeyWidth = 16.0f;
    static constexpr int defaultFirstKey = 48, defaultMappingOctave = 6, defaultMiddleCOctave = 3;
    static constexpr float blackKeyLength = 0.7f;
    // The same drift of hue along the x axis as the panels'.
    static constexpr float hueDriftPerPixel = 1.0f / 15000.0f;
    // Key labels need room: narrower keys carry none.
    static constexpr float narrowestLabelledKey = 14.0f;

    QV_MidiKeyboardComponent(juce::MidiKeyboardState& state, Orientation orientation);
    ~QV_MidiKeyboardComponent() override;

    //==== Settings ===================================================================================
    void setKeyWidth(float widthInPixels);
    float getKeyWidth() const noexcept;
    void setOrientation(Orientation orientation);
    Orientation getOrientation() const noexcept;
    void setAvailableRange(int lowestNote, int highestNote);
    int getRangeStart() const noexcept;
    int getRangeEnd() const noexcept;
    void setLowestVisibleKey(int noteNumber);
    void setLowestVisibleKeyFloat(float noteNumber);
    int getLowestVisibleKey() const noexcept;
    void setScrollButtonsVisible(bool canScroll);
    void setMidiChannel(int midiChannelNumber);
    int getMidiChannel() const noexcept { return midiChannel; }
    void setMidiChannelsToDisplay(int midiChannelMask);
    void setVelocity(float velocity, bool usePositionAsVelocity);
    void setOctaveForMiddleC(int octaveNumber);
    int getOctaveForMiddleC() const noexcept;

    //==== Computer keys ==============================================================================
    void setKeyPressForNote(const juce::KeyPress& key, int midiNoteOffsetFromC);
    void removeKeyPressForNote(int midiNoteOffsetFromC);
    void clearKeyMappings();
    void setKeyPressBaseOctave(int octaveNumber);
    int getKeyPressBaseOctave() const noexcept { return keyMappingOctave; }
    // Releases every note that a computer key or the mouse holds down.
    void resetAnyKeysInUse();
    // Tests read the keys through their own query; the default asks JUCE which keys are down.
    void setKeyDownQuery(KeyDownQuery query);

    //==== Geometry ===================================================================================
    juce::Range<float> getKeyPosition(int midiNoteNumber, float keyWidth) const;
    float getKeyStartPosition(int midiNoteNumber) const;
    juce::Rectangle<float> getRectangleForKey(int midiNoteNumber) const;

    //==== Drawing and mouse hooks ====================================================================
    virtual juce::String getWhiteNoteText(int midiNoteNumber);
    virtual void drawWhiteNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                               bool isOver, juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                               bool isOver, juce::Colour noteFillColour);
    virtual void drawUpDownButton(juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed,
                                  bool movesOctavesUp);
    virtual bool mouseDownOnKey(int, const juce::MouseEvent&) { return true; }
    virtual bool mouseDraggedToKey(int, const juce::MouseEvent&) { return true; }

    // A scroll button's click: the first visible key moves to the next whole octave in the direction.
    void scrollByOctave(int direction);

    // The white keys' colour, taken from the default look-and-feel.
    juce::Colour getWhiteNoteColour() const noexcept { return whiteNoteColour; }
    QV_MidiKeyboardUpDownButton& getScrollDownButton() noexcept { return *scrollDown; }
    QV_MidiKeyboardUpDownButton& getScrollUpButton() noexcept { return *scrollUp; }
    // The component that draws the keys and takes the mouse.
    juce::Component& getKeysComponent() noexcept;

    //==== Component ==================================================================================
    void resized() override;
    void lookAndFeelChanged() override;
    void colourChanged() override;
    bool keyStateChanged(bool isKeyDown) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusLost(FocusChangeType cause) override;

private:
    class Keys;

    // After each layout of the keys: the scroll buttons take the places JUCE gives its own, and a new first
    // key is announced.
    void keysLaidOut();

    juce::MidiKeyboardState& state;
    std::unique_ptr<Keys> keys;
    std::unique_ptr<QV_MidiKeyboardUpDownButton> scrollDown, scrollUp;
    int midiChannel = 1;
    float velocity = 1.0f;
    int keyMappingOctave = defaultMappingOctave;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    juce::BigInteger keysPressed;
    KeyDownQuery keyIsDown;
    juce::Colour whiteNoteColour;
    int announcedFirstKey = defaultFirstKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_MidiKeyboardComponent)
};
