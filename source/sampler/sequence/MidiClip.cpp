/*
 * Each call here is passed on to the sequences the clip owns, and their separate event lists are
 * merged into one track in absolute quarter-note time.
 */
#include "sampler/sequence/MidiClip.h"

BeatSequence* MidiClip::addSequence(int midiNoteNumber, juce::Colour colour)
{
    return sequences.add(new BeatSequence(midiNoteNumber, colour));
}

void MidiClip::clearNotesWithin(juce::Range<float> range)
{
    for (auto* s : sequences)
        s->clearNotesWithin(range);
}

juce::MidiMessageSequence MidiClip::getMidiWithin(juce::Range<float> range) const
{
    const auto from = static_cast<double>(range.getStart());
    const auto to = static_cast<double>(range.getEnd());
    juce::MidiMessageSequence result;
    for (auto* s : sequences)
    {
        const auto events = s->getMidiSequence();
        for (const auto* e : events)
        {
            // Each event is judged by its own time, so one at exactly 4.0 belongs to a range
            // starting at 4 and not to 0 to 4.
            const auto t = e->message.getTimeStamp();
            if (from <= t && t < to)
                result.addEvent(e->message);
        }
    }
    result.updateMatchedPairs();
    return result;
}

juce::MidiFile MidiClip::getAsFile() const
{
    auto track = getMidiWithin({ 0.0f, fileLengthPPQ });
    // MIDI files count in ticks: 1.5 quarter notes become 144.
    for (auto* e : track)
        e->message.setTimeStamp(e->message.getTimeStamp() * ticksPerQuarterNote);

    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarterNote);
    file.addTrack(track);
    return file;
}
