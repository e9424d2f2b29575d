#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

// The notes of one MIDI note number in musical time (quarter notes), each with its own velocity: a
// pattern lane that can be edited, stored in a scene and rendered as MIDI.
//
// Threads: appends and removals hold the note list's lock; readers walk the list without it, so edits and
// reads happen on one thread (the one that edits the pattern).
class BeatSequence : public juce::ChangeBroadcaster
{
public:
    static inline const juce::Identifier numNotesId { "numNotes" };
    static inline const juce::String noteNodePrefix { "note" };
    static inline const juce::Identifier noteOnId { "noteOnPPQ" };
    static inline const juce::Identifier noteOffId { "noteOffPPQ" };
    static inline const juce::Identifier velocityId { "noteVel" };

    // Notes read from a scene carry no colour of their own.
    static constexpr juce::uint32 storedNoteColour = 0xff808080;
    // A new note that starts inside another one cuts that one short by this much (quarter notes).
    static constexpr float overlapGap = 0.01f;
    static constexpr int noNote = -1;

    class NoteEvent : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<NoteEvent>;

        NoteEvent(float startPPQ, float endPPQ, juce::MPENote mpeNote, juce::Colour noteColour);

        // Moves the note (both ends differ from the present ones: the start snaps to the grid, the length
        // stays) or resizes it (one end differs: that end snaps; a resize that would leave the snapped
        // end at or before the snapped start is ignored). A grid of 0 or less places the ends as given.
        void moveNote(float newStart, float newEnd, float grid);

        float start = 0.0f;
        float end = 0.0f;
        juce::MPENote note;
        juce::Colour colour;
    };

    using NoteList = juce::ReferenceCountedArray<NoteEvent, juce::CriticalSection>;

    explicit BeatSequence(int midiNoteNumber = noNote, juce::Colour noteColour = juce::Colour(storedNoteColour));

    void setNoteNumber(int midiNoteNumber) noexcept { noteNumber = midiNoteNumber; }
    int getNoteNumber() const noexcept { return noteNumber; }
    void setColour(juce::Colour c) noexcept { colour = c; }
    juce::Colour getColour() const noexcept { return colour; }

    // Adds a note from start to start + length. A note already sounding at start is cut short just before
    // it. Does nothing while the sequence has no note number.
    void addNoteOn(float start, float length, float velocity);
    // Ends, at time, the last listed note that started at or before it.
    void addNoteOff(float time);
    // Removes every note that starts inside [range start, range end).
    void clearNotesWithin(juce::Range<float> range);
    // The first listed note sounding at time (both ends included), or null.
    NoteEvent::Ptr getNoteEventAt(float time) const;

    // Note-ons at the starts and note-offs at the ends, in quarter notes, matched in pairs.
    juce::MidiMessageSequence getMidiSequence() const;

    void saveScene(juce::ValueTree node) const;
    // Reads at most as many notes as the node holds "note" children, so a damaged count creates nothing.
    void loadScene(juce::ValueTree node);

    const NoteList& getNotes() const noexcept { return notes; }

private:
    juce::MPENote makeNote(float velocity) const;

    int noteNumber = noNote;
    juce::Colour colour;
    NoteList notes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BeatSequence)
};
