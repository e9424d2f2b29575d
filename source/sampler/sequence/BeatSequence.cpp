/*
 * Notes get into one shared list from addNoteOn or loadScene, are changed in place by addNoteOff
 * and moveNote, and are read out as MIDI events or scene properties. A note takes the sequence's
 * note number when it is made, so that number has to be set before notes are added or loaded;
 * setting it later leaves existing notes as they were. List order is not a promise of start order:
 * sorting happens in addNoteOn alone, before the new note is appended.
 */
#include "sampler/sequence/BeatSequence.h"

#include <cmath>

namespace
{
float finiteOrZero(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }

float readFloat(const juce::ValueTree& node, const juce::Identifier& id)
{
    // The check follows the narrowing to float because a stored double such as 1e300 is finite but
    // becomes infinite as a float; it then reads as 0.
    return finiteOrZero(static_cast<float>(static_cast<double>(node.getProperty(id, 0.0))));
}

bool isMidiNote(int n) noexcept { return juce::isPositiveAndBelow(n, 128); }

struct ByStart
{
    static int compareElements(const BeatSequence::NoteEvent* a, const BeatSequence::NoteEvent* b) noexcept
    {
        return a->start < b->start ? -1 : (b->start < a->start ? 1 : 0);
    }
};
} // namespace

//==== NoteEvent =======================================================================================
BeatSequence::NoteEvent::NoteEvent(float startPPQ, float endPPQ, juce::MPENote mpeNote, juce::Colour noteColour)
    : start(startPPQ), end(endPPQ), note(mpeNote), colour(noteColour)
{}

void BeatSequence::NoteEvent::moveNote(float newStart, float newEnd, float grid)
{
    if (! (std::isfinite(newStart) && std::isfinite(newEnd) && std::isfinite(grid)))
        return;

    if (grid <= 0.0f)
    {
        start = newStart;
        end = newEnd;
        return;
    }

    // fmod keeps the sign of x, so snapping goes towards zero: with a grid of 0.25, 1.3 becomes
    // 1.25 and -0.3 becomes -0.25.
    const auto snap = [grid](float x) { return x - std::fmod(x, grid); };
    const bool startMoved = newStart != start;
    const bool endMoved = newEnd != end;

    if (startMoved && endMoved)
    {
        start = snap(newStart);
        // The length comes from the requested ends, unsnapped: 1.3 to 1.8 on a grid of 0.25
        // becomes 1.25 to 1.75.
        end = start + (newEnd - newStart);
    }
    else if (startMoved || endMoved)
    {
        // Both ends are snapped for this test though just one is written. With a grid of 0.25 and
        // a start of 1.0, an end dragged to 1.2 snaps to 1.0 and is refused.
        if (snap(newEnd) <= snap(newStart))
            return;
        if (startMoved)
            start = snap(newStart);
        else
            end = snap(newEnd);
    }
}

//==== BeatSequence ====================================================================================
BeatSequence::BeatSequence(int midiNoteNumber, juce::Colour noteColour) : noteNumber(midiNoteNumber), colour(noteColour)
{}

juce::MPENote BeatSequence::makeNote(float velocity) const
{
    juce::MPENote n;
    n.midiChannel = 1;
    n.initialNote = noteNumber;
    n.noteOnVelocity = juce::MPEValue::fromUnsignedFloat(juce::jlimit(0.0f, 1.0f, finiteOrZero(velocity)));
    n.pitchbend = juce::MPEValue::centreValue();
    n.pressure = juce::MPEValue::maxValue();
    n.timbre = juce::MPEValue::maxValue();
    n.keyState = juce::MPENote::keyDown;
    return n;
}

void BeatSequence::addNoteOn(float start, float length, float velocity)
{
    if (! isMidiNote(noteNumber) || ! std::isfinite(start) || ! std::isfinite(length))
        return;

    const juce::ScopedLock sl(notes.getLock());

    // Only the note that sounds at start is cut: a note that ended earlier keeps its end.
    const float cut = start - overlapGap;
    for (int i = notes.size(); --i >= 0;)
    {
        auto* n = notes.getObjectPointerUnchecked(i);
        // Comparing the start with cut rather than with the new start keeps the shortened note
        // from ending before it begins. A note from 0 to 1 met by a new one at 0.5 ends at 0.49;
        // one that began at 0.495 is left alone.
        if (n->start <= cut && start <= n->end)
        {
            n->end = cut;
            break;
        }
    }

    // Retaining the order of equal elements keeps notes with the same start in the order they were
    // listed.
    ByStart order;
    notes.sort(order, true);
    notes.add(new NoteEvent(start, start + length, makeNote(velocity), colour));
}

void BeatSequence::addNoteOff(float time)
{
    for (int i = notes.size(); --i >= 0;)
    {
        // The search does not ask whether the note still sounds, so its end can move later as well
        // as earlier.
        if (auto* n = notes.getObjectPointerUnchecked(i); n->start <= time)
        {
            n->end = time;
            return;
        }
    }
}

void BeatSequence::clearNotesWithin(juce::Range<float> range)
{
    const juce::ScopedLock sl(notes.getLock());
    // Walking backwards keeps the indices still to be visited valid after a removal.
    for (int i = notes.size(); --i >= 0;)
    {
        const float s = notes.getObjectPointerUnchecked(i)->start;
        if (range.getStart() <= s && s < range.getEnd())
            notes.remove(i);
    }
}

BeatSequence::NoteEvent::Ptr BeatSequence::getNoteEventAt(float time) const
{
    for (auto* n : notes)
        if (n->start <= time && time <= n->end)
            return n;
    return nullptr;
}

juce::MidiMessageSequence BeatSequence::getMidiSequence() const
{
    juce::MidiMessageSequence sequence;
    for (auto* n : notes)
    {
        // A note made while the number is noNote (-1) holds 255 in its byte-sized initialNote and
        // is left out here.
        if (! isMidiNote(n->note.initialNote))
            continue;
        const auto velocity = n->note.noteOnVelocity.as7BitInt();
        sequence.addEvent(juce::MidiMessage::noteOn(1, n->note.initialNote, static_cast<juce::uint8>(velocity)),
                          static_cast<double>(n->start));
        sequence.addEvent(juce::MidiMessage::noteOff(1, n->note.initialNote, static_cast<juce::uint8>(velocity)),
                          static_cast<double>(n->end));
    }
    sequence.updateMatchedPairs();
    return sequence;
}

void BeatSequence::saveScene(juce::ValueTree node) const
{
    node.setProperty(numNotesId, notes.size(), nullptr);
    for (int i = 0; i < notes.size(); ++i)
    {
        const auto* n = notes.getObjectPointerUnchecked(i);
        // Children from an earlier save are reused by name. After a longer save the surplus ones
        // remain, and numNotes tells loadScene where to stop.
        auto child = node.getOrCreateChildWithName(noteNodePrefix + juce::String(i), nullptr);
        child.setProperty(noteOnId, static_cast<double>(n->start), nullptr);
        child.setProperty(noteOffId, static_cast<double>(n->end), nullptr);
        child.setProperty(velocityId, static_cast<double>(n->note.noteOnVelocity.asUnsignedFloat()), nullptr);
    }
}

void BeatSequence::loadScene(juce::ValueTree node)
{
    {
        const juce::ScopedLock sl(notes.getLock());
        notes.clear();

        const int stored = static_cast<int>(node.getProperty(numNotesId, 0));
        const int count = juce::jlimit(0, node.getNumChildren(), stored);
        for (int i = 0; i < count; ++i)
        {
            const auto child = node.getChildWithName(noteNodePrefix + juce::String(i));
            if (! child.isValid())
                continue;
            notes.add(new NoteEvent(readFloat(child, noteOnId), readFloat(child, noteOffId),
                                    makeNote(readFloat(child, velocityId)), juce::Colour(storedNoteColour)));
        }
    }
    // Sent after the inner scope has released the list's lock, so the notification is not made
    // while holding it.
    sendChangeMessage();
}
