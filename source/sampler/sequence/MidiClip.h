#pragma once

#include "sampler/sequence/BeatSequence.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A pattern of several beat sequences (one per note number), exported together as MIDI.
class MidiClip
{
public:
    static constexpr int ticksPerQuarterNote = 96;
    // The exported file holds one 4/4 bar.
    static constexpr float fileLengthPPQ = 4.0f;

    MidiClip() = default;

    // Adds an empty sequence for the note number, owned by the clip.
    BeatSequence* addSequence(int midiNoteNumber, juce::Colour colour);
    int getNumSequences() const noexcept { return sequences.size(); }
    BeatSequence* getSequence(int index) const noexcept { return sequences[index]; }

    void clearNotesWithin(juce::Range<float> range);
    // Every sequence's events with range start <= time < range end, in quarter notes, matched in pairs.
    juce::MidiMessageSequence getMidiWithin(juce::Range<float> range) const;
    // The first bar as a one-track MIDI file at 96 ticks per quarter note.
    juce::MidiFile getAsFile() const;

private:
    juce::OwnedArray<BeatSequence> sequences;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiClip)
};
