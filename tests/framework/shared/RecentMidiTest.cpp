/*
 * Exercises a fixed-size ring of MIDI messages: add stores messages, getRow reads them back with
 * row 0 as the newest, and toMidiMessage rebuilds a JUCE message from a row. The tests cover a
 * ring nobody has written to, one that has taken 25 messages, and one that has taken a system
 * exclusive message.
 */
#include "framework/shared/RecentMidi.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST(RecentMidi, NewRingShowsPlaceholderNoteOns)
{
    RecentMidi ring;
    EXPECT_EQ(ring.getWriteIndex(), 0);
    for (int row = 0; row < RecentMidi::size; ++row)
    {
        const auto m = ring.getRow(row).toMidiMessage();
        EXPECT_TRUE(m.isNoteOn());
        EXPECT_EQ(m.getChannel(), 1);
        EXPECT_EQ(m.getNoteNumber(), 1);
        EXPECT_EQ(m.getVelocity(), 127);
    }
}

TEST(RecentMidi, NewestFirstAfterWrappingAndWithoutAllocating)
{
    RecentMidi ring;
    juce::MidiBuffer buffer;
    // Number and value are tied to the order of arrival: message 1 carries value 2, message 25
    // carries value 26.
    for (int i = 1; i <= 25; ++i)
        buffer.addEvent(juce::MidiMessage::controllerEvent(2, i, i + 1), i);

    {
        // Opened after the buffer is filled, so that the buffer's own allocations aren't counted.
        AllocationCounter::Scope allocations;
        for (const auto metadata : buffer)
            ring.add(metadata.data, metadata.numBytes);
        EXPECT_EQ(allocations.count(), 0u);
    }

    EXPECT_EQ(ring.getWriteIndex(), 25 % RecentMidi::size);
    for (int row = 0; row < 10; ++row)
    {
        const auto entry = ring.getRow(row);
        const auto m = entry.toMidiMessage();
        ASSERT_TRUE(m.isController());
        EXPECT_EQ(m.getControllerNumber(), 25 - row);
        EXPECT_EQ(m.getControllerValue(), 26 - row);
        EXPECT_EQ(m.getChannel(), 2);
        // Sequence numbers start at 1, so row 0 holds 25 and row 9 holds 16.
        EXPECT_EQ(entry.sequence, static_cast<uint32_t>(25 - row));
    }
}

TEST(RecentMidi, SystemExclusiveIsMarkedNotCopied)
{
    RecentMidi ring;
    const juce::uint8 payload[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    ring.add(juce::MidiMessage::createSysExMessage(payload, sizeof(payload)));
    ring.add(juce::MidiMessage::programChange(3, 9));

    EXPECT_TRUE(ring.getRow(0).toMidiMessage().isProgramChange());
    EXPECT_EQ(ring.getRow(0).toMidiMessage().getProgramChangeNumber(), 9);
    const auto sysEx = ring.getRow(1);
    EXPECT_TRUE(sysEx.sysEx);
    // None of the 12 payload bytes is kept.
    EXPECT_EQ(sysEx.data1, 0);
    EXPECT_TRUE(sysEx.toMidiMessage().isSysEx());
    EXPECT_EQ(sysEx.toMidiMessage().getSysExDataSize(), 0);
}
