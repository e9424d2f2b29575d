/*
 * Wraps JUCE's keyboard component and adds playing from the computer keys and scrolling by
 * octaves. Many settings are limited here and then handed to the inner keys. Computer keys send
 * their notes straight to the shared keyboard state, while keysPressed remembers which of those
 * notes still need a release. A release must use the channel and note of its press, so changing
 * the channel or base octave and clearing the mappings release held notes first. After a layout of
 * the keys, keysLaidOut puts the panel's scroll buttons in place of JUCE's.
 */
#include "ui/toolkit/QV_MidiKeyboardComponent.h"

#include "ui/toolkit/QV_MidiKeyboardKeys.h"
#include "ui/toolkit/QV_MidiKeyboardUpDownButton.h"

namespace
{
bool juceKeyIsDown(int keyCode) { return juce::KeyPress::isKeyCurrentlyDown(keyCode); }
} // namespace

QV_MidiKeyboardComponent::QV_MidiKeyboardComponent(juce::MidiKeyboardState& stateToUse, Orientation orientation)
    : state(stateToUse), keys(std::make_unique<Keys>(*this, stateToUse, orientation)),
      scrollDown(std::make_unique<QV_MidiKeyboardUpDownButton>(*this, -1)),
      scrollUp(std::make_unique<QV_MidiKeyboardUpDownButton>(*this, 1)), keyIsDown(juceKeyIsDown)
{
    addAndMakeVisible(*keys);
    addChildComponent(*scrollDown);
    addChildComponent(*scrollUp);

    keys->setKeyWidth(defaultKeyWidth);
    keys->setBlackNoteLengthProportion(blackKeyLength);
    keys->setMidiChannel(midiChannel);
    keys->setMidiChannelsToDisplay(0xffff);
    keys->setVelocity(velocity, true);
    keys->setAvailableRange(0, 127);
    keys->setOctaveForMiddleC(defaultMiddleCOctave);
    keys->setScrollButtonsVisible(true);
    keys->setLowestVisibleKey(defaultFirstKey);

    // The position in the string is the distance in semitones from C: "a" is 0, "k" is 12 and ";"
    // is 16. With the default base octave of 6, "a" plays note 72 and ";" plays 88.
    const juce::String mappedKeys("awsedftgyhujkolp;");
    for (int note = 0; note < mappedKeys.length(); ++note)
        setKeyPressForNote(juce::KeyPress(mappedKeys[note], 0, 0), note);

    setWantsKeyboardFocus(true);
    // Called here because whiteNoteColour gets its first value nowhere else in the constructor.
    lookAndFeelChanged();
}

QV_MidiKeyboardComponent::~QV_MidiKeyboardComponent()
{
    // Held notes are released while the inner keys still exist, since the release also goes
    // through them for notes held by the mouse.
    resetAnyKeysInUse();
    scrollDown.reset();
    scrollUp.reset();
    keys.reset();
}

//==== Settings =======================================================================================
void QV_MidiKeyboardComponent::setKeyWidth(float widthInPixels)
{
    // A width that is zero, negative or not finite leaves the current one in place.
    if (std::isfinite(widthInPixels) && widthInPixels > 0.0f)
        keys->setKeyWidth(widthInPixels);
}

float QV_MidiKeyboardComponent::getKeyWidth() const noexcept { return keys->getKeyWidth(); }
void QV_MidiKeyboardComponent::setOrientation(Orientation o) { keys->setOrientation(o); }
QV_MidiKeyboardComponent::Orientation QV_MidiKeyboardComponent::getOrientation() const noexcept
{
    return keys->getOrientation();
}

void QV_MidiKeyboardComponent::setAvailableRange(int lowestNote, int highestNote)
{
    lowestNote = juce::jlimit(0, 127, lowestNote);
    // The upper end is limited by the already corrected lower end, so the range cannot turn round:
    // 100 and 50 become 100 to 100.
    highestNote = juce::jlimit(lowestNote, 127, highestNote);
    keys->setAvailableRange(lowestNote, highestNote);
}

int QV_MidiKeyboardComponent::getRangeStart() const noexcept { return keys->getRangeStart(); }
int QV_MidiKeyboardComponent::getRangeEnd() const noexcept { return keys->getRangeEnd(); }
void QV_MidiKeyboardComponent::setLowestVisibleKey(int noteNumber) { keys->setLowestVisibleKey(noteNumber); }
void QV_MidiKeyboardComponent::setLowestVisibleKeyFloat(float noteNumber) { keys->moveFirstKeyTo(noteNumber); }
int QV_MidiKeyboardComponent::getLowestVisibleKey() const noexcept { return keys->getLowestVisibleKey(); }
void QV_MidiKeyboardComponent::setScrollButtonsVisible(bool canScroll) { keys->setScrollButtonsVisible(canScroll); }

void QV_MidiKeyboardComponent::setMidiChannel(int midiChannelNumber)
{
    midiChannelNumber = juce::jlimit(1, 16, midiChannelNumber);
    if (midiChannelNumber == midiChannel)
        return;
    // This must come before the new channel is stored; otherwise the note-offs would go to the new
    // channel and the notes on the old one would keep sounding.
    resetAnyKeysInUse();
    midiChannel = midiChannelNumber;
    keys->setMidiChannel(midiChannel);
}

void QV_MidiKeyboardComponent::setMidiChannelsToDisplay(int midiChannelMask)
{
    keys->setMidiChannelsToDisplay(midiChannelMask);
}

void QV_MidiKeyboardComponent::setVelocity(float newVelocity, bool usePositionAsVelocity)
{
    // Computer keys play with this value whatever usePositionAsVelocity says. A value that is not
    // finite counts as full velocity.
    velocity = std::isfinite(newVelocity) ? juce::jlimit(0.0f, 1.0f, newVelocity) : 1.0f;
    keys->setVelocity(velocity, usePositionAsVelocity);
}

void QV_MidiKeyboardComponent::setOctaveForMiddleC(int octaveNumber) { keys->setOctaveForMiddleC(octaveNumber); }
int QV_MidiKeyboardComponent::getOctaveForMiddleC() const noexcept { return keys->getOctaveForMiddleC(); }

//==== Computer keys ==================================================================================
void QV_MidiKeyboardComponent::setKeyPressForNote(const juce::KeyPress& key, int midiNoteOffsetFromC)
{
    // Each offset has at most one key, so an earlier mapping is dropped first. One key may still
    // serve several offsets. The two arrays run in parallel and must be changed together.
    removeKeyPressForNote(midiNoteOffsetFromC);
    keyPressNotes.add(midiNoteOffsetFromC);
    keyPresses.add(key);
}

void QV_MidiKeyboardComponent::removeKeyPressForNote(int midiNoteOffsetFromC)
{
    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (int i = keyPressNotes.size(); --i >= 0;)
        if (keyPressNotes.getUnchecked(i) == midiNoteOffsetFromC)
        {
            keyPressNotes.remove(i);
            keyPresses.remove(i);
        }
}

void QV_MidiKeyboardComponent::clearKeyMappings()
{
    resetAnyKeysInUse();
    keyPressNotes.clear();
    keyPresses.clear();
}

void QV_MidiKeyboardComponent::setKeyPressBaseOctave(int octaveNumber)
{
    // A held key must not be left sounding at the octave it was pressed in.
    resetAnyKeysInUse();
    // In octave 10 only offsets 0 to 7 reach a valid note (120 to 127); keyStateChanged skips the
    // rest.
    keyMappingOctave = juce::jlimit(0, 10, octaveNumber);
}

void QV_MidiKeyboardComponent::resetAnyKeysInUse()
{
    // Only notes begun by computer keys are in keysPressed, so notes that others hold in the
    // shared state are not released by this loop.
    for (int note = 0; note < 128; ++note)
        if (keysPressed[note])
            state.noteOff(midiChannel, note, 0.0f);
    keysPressed.clear();
    // JUCE's keys release the notes their mouse holds when they lose the focus.
    if (keys != nullptr)
        keys->focusLost(focusChangedDirectly);
}

void QV_MidiKeyboardComponent::setKeyDownQuery(KeyDownQuery query)
{
    // An empty query brings back the default, so keyIsDown can be called without a test.
    keyIsDown = query != nullptr ? std::move(query) : KeyDownQuery(juceKeyIsDown);
}

bool QV_MidiKeyboardComponent::keyStateChanged(bool)
{
    bool used = false;
    // The callback does not tell which key changed, so the mappings are all polled and compared
    // with keysPressed. Only a difference sends a note, which keeps a key's auto-repeat from
    // starting its note again.
    for (int i = keyPresses.size(); --i >= 0;)
    {
        const int note = 12 * keyMappingOctave + keyPressNotes.getUnchecked(i);
        if (! juce::isPositiveAndBelow(note, 128))
            continue;
        const bool down = keyIsDown(keyPresses.getReference(i).getKeyCode());
        if (down == keysPressed[note])
            continue;
        keysPressed.setBit(note, down);
        if (down)
            state.noteOn(midiChannel, note, velocity);
        else
            state.noteOff(midiChannel, note, 0.0f);
        used = true;
    }
    return used;
}

// Claims the mapped keys so that they go no further as shortcuts; the notes themselves are played
// by keyStateChanged.
bool QV_MidiKeyboardComponent::keyPressed(const juce::KeyPress& key) { return keyPresses.contains(key); }

void QV_MidiKeyboardComponent::focusLost(FocusChangeType) { resetAnyKeysInUse(); }

//==== Geometry and layout ============================================================================
juce::Range<float> QV_MidiKeyboardComponent::getKeyPosition(int midiNoteNumber, float keyWidth) const
{
    return keys->getKeyPosition(midiNoteNumber, keyWidth);
}

float QV_MidiKeyboardComponent::getKeyStartPosition(int midiNoteNumber) const
{
    return keys->getKeyStartPosition(midiNoteNumber);
}

juce::Rectangle<float> QV_MidiKeyboardComponent::getRectangleForKey(int midiNoteNumber) const
{
    return keys->getRectangleForKey(midiNoteNumber);
}

juce::Component& QV_MidiKeyboardComponent::getKeysComponent() noexcept { return *keys; }

void QV_MidiKeyboardComponent::scrollByOctave(int direction)
{
    const int first = keys->getLowestVisibleKey();
    // The 1 taken off makes a key already on a C move a full octave down: from 48, down gives 36
    // and up gives 60. From 50, down gives 48 and up gives 60. At 0, down stays at 0.
    const int note = direction < 0 ? 12 * ((first - 1) / 12) : 12 * (first / 12 + 1);
    keys->setLowestVisibleKey(juce::jlimit(keys->getRangeStart(), keys->getRangeEnd(), note));
}

void QV_MidiKeyboardComponent::resized() { keys->setBounds(getLocalBounds()); }

void QV_MidiKeyboardComponent::keysLaidOut()
{
    // The keys are made before the buttons and destroyed after them, so a layout may come while a
    // button does not exist.
    if (scrollDown == nullptr || scrollUp == nullptr)
        return;
    const auto follow = [this](QV_MidiKeyboardUpDownButton& ours, juce::Component* theirs) {
        ours.setBounds(theirs != nullptr ? theirs->getBounds() : juce::Rectangle<int>());
        // JUCE's visibility has to be read before its button is hidden below; in the other order
        // ours would never show.
        ours.setVisible(theirs != nullptr && theirs->isVisible());
        if (theirs != nullptr)
            theirs->setVisible(false);
        ours.toFront(false);
    };
    follow(*scrollDown, keys->getJuceScrollButton(false));
    follow(*scrollUp, keys->getJuceScrollButton(true));

    // Layouts that leave the first key where it was send nothing. The stored value starts at the
    // default first key, so reaching that key during construction is not announced.
    if (const int first = keys->getLowestVisibleKey(); first != announcedFirstKey)
    {
        announcedFirstKey = first;
        sendChangeMessage();
    }
}

void QV_MidiKeyboardComponent::lookAndFeelChanged()
{
    whiteNoteColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour(
        juce::MidiKeyboardComponent::whiteNoteColourId);
    repaint();
}

void QV_MidiKeyboardComponent::colourChanged()
{
    // Colours set on the keyboard reach the keys, which read them while drawing.
    copyAllExplicitColoursTo(*keys);
    keys->repaint();
}
