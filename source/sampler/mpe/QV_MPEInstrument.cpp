/*
 * Runs the base instrument's note handling and keeps a stack of held notes beside it. A press or
 * release goes to the base first and then updates the stack; releasing the newest note sends the
 * base a new note-on for the one beneath. With 60, 64 and 67 held, releasing 64 only drops its
 * entry, and releasing 67 then plays 60.
 */
#include "sampler/mpe/QV_MPEInstrument.h"

namespace
{
constexpr int midiNoteCount = 128;
}

QV_MPEInstrument::QV_MPEInstrument() { noteStack.reserve(midiNoteCount); }

QV_MPEInstrument::QV_MPEInstrument(juce::MPEZoneLayout layout) : juce::MPEInstrument(layout)
{
    noteStack.reserve(midiNoteCount);
}

int QV_MPEInstrument::findOnStack(int midiNoteNumber) const noexcept
{
    for (auto i = static_cast<int>(noteStack.size()); --i >= 0;)
        if (noteStack[static_cast<size_t>(i)].note == midiNoteNumber)
            return i;
    return -1;
}

void QV_MPEInstrument::noteOn(int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity)
{
    juce::MPEInstrument::noteOn(midiChannel, midiNoteNumber, midiNoteOnVelocity);
    // A note already held keeps its place and first velocity; the size check keeps push_back
    // within the reserved storage.
    if (stackBypassed || ! isUsingChannel(midiChannel) || findOnStack(midiNoteNumber) >= 0
        || noteStack.size() >= static_cast<size_t>(midiNoteCount))
        return;
    noteStack.push_back({ midiNoteNumber, midiNoteOnVelocity.asUnsignedFloat() });
}

void QV_MPEInstrument::noteOff(int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity)
{
    juce::MPEInstrument::noteOff(midiChannel, midiNoteNumber, midiNoteOffVelocity);
    if (stackBypassed)
        return;

    const int index = findOnStack(midiNoteNumber);
    if (index < 0)
        return;

    // Worked out before the erase, which changes the size compared here.
    const bool wasOnTop = static_cast<size_t>(index) + 1 == noteStack.size();
    noteStack.erase(noteStack.begin() + index);
    if (! wasOnTop)
        return;

    if (noteStack.empty())
    {
        releaseAllNotes();
        return;
    }

    // Back at the velocity it was pressed with (a 7-bit round trip would lose a step).
    const auto previous = noteStack.back();
    // Calls the base version, as this note is still on the stack.
    juce::MPEInstrument::noteOn(midiChannel, previous.note, juce::MPEValue::fromUnsignedFloat(previous.velocity));
}

void QV_MPEInstrument::pitchbend(int midiChannel, juce::MPEValue value)
{
    juce::MPEInstrument::pitchbend(midiChannel, value);
}
