/*
 * Pushes short MIDI messages into a bounded ring and reads back, through a recording sink, what
 * deliverTo hands over. One push becomes one delivered block, and a refused push leaves nothing
 * behind.
 */
#include "support/RecordingMidiOutSink.h"
#include "turntable/midi/MidiOutQueue.h"

#include <gtest/gtest.h>

using Bytes = std::vector<juce::uint8>;

TEST(MidiOutQueue, BlocksArriveWholeAtSampleZeroOrNotAtAll)
{
    MidiOutQueue queue(4);
    RecordingMidiOutSink sink;

    const ShortMidiMessage three[] = { { 0xb0, 1, 2 }, { 0x90, 3, 4 }, { 0x80, 3, 0 } };
    EXPECT_TRUE(queue.pushBlock(three, 3));
    // Three of the four slots are taken, so a block of two is refused whole rather than split, and
    // the single push after it still fits.
    EXPECT_FALSE(queue.pushBlock(three, 2)) << "only one slot is left";
    EXPECT_TRUE(queue.push({ 0xc0, 5, 0 }));
    EXPECT_FALSE(queue.push({ 0xc0, 6, 0 }));

    EXPECT_EQ(queue.deliverTo(&sink), 2);
    ASSERT_EQ(sink.blocks.size(), 2u);
    ASSERT_EQ(sink.blocks[0].size(), 3u);
    for (const auto& m : sink.blocks[0])
        EXPECT_EQ(m.samplePosition, 0);
    EXPECT_EQ(sink.blocks[0][1].bytes, (Bytes { 0x90, 3, 4 }));
    EXPECT_EQ(sink.blocks[1][0].bytes, (Bytes { 0xc0, 5 })) << "a program change is two bytes long";

    EXPECT_TRUE(queue.pushBlock(three, 3)) << "delivery frees the room, across the ring's end";
    EXPECT_EQ(queue.deliverTo(&sink), 1);
    EXPECT_EQ(sink.blocks.back().size(), 3u);
}

TEST(MidiOutQueue, MessagesThatAreNotShortMidiAreLeftOutAndDataKeptToSevenBits)
{
    MidiOutQueue queue;
    RecordingMidiOutSink sink;
    // 0x10 has no status bit; 0xf0 and 0xf7 are system messages. In the last one 0xff & 0x7f gives
    // 0x7f and 0x80 & 0x7f gives 0.
    const ShortMidiMessage messages[] = { { 0x10, 1, 2 }, { 0xf0, 1, 2 }, { 0xf7, 0, 0 }, { 0xb0, 0xff, 0x80 } };
    queue.pushBlock(messages, 4);
    queue.deliverTo(&sink);

    EXPECT_EQ(sink.allMessages(), (std::vector<Bytes> { { 0xb0, 0x7f, 0x00 } }));
}
