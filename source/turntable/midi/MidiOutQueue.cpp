/*
 * Carries blocks of short messages from one producer to one consumer. pushBlock copies a block
 * into slots and marks its last message; deliverTo gathers messages up to each mark into one
 * MidiBuffer and hands it to the sink. The fifo only hands out positions, and slots stores the
 * messages at those positions, so the two are made the same size.
 */
#include "turntable/midi/MidiOutQueue.h"

namespace
{
// 0xf0 and 0xf7 frame system exclusive data, whose length does not follow from the status byte.
bool startsShortMessage(juce::uint8 status) noexcept { return status >= 0x80 && status != 0xf0 && status != 0xf7; }
} // namespace

// The fifo keeps one slot free to tell full from empty.
MidiOutQueue::MidiOutQueue(int capacity)
    : fifo(juce::jmax(2, capacity + 1)), slots(static_cast<size_t>(juce::jmax(2, capacity + 1)))
{}

bool MidiOutQueue::pushBlock(const ShortMidiMessage* messages, int count) noexcept
{
    if (count <= 0 || fifo.getFreeSpace() < count)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToWrite(count, start1, size1, start2, size2);
    // The free slots may wrap round the end of the storage. With 4 messages and 3 slots before the
    // end, the first call writes messages 0 to 2 and the second, at offset 3, writes message 3 and
    // marks it.
    const auto write = [&](int start, int size, int offset) {
        for (int i = 0; i < size; ++i)
            slots[static_cast<size_t>(start + i)] = { messages[offset + i], offset + i == count - 1 };
    };
    write(start1, size1, 0);
    write(start2, size2, size1);
    // Publishes the slots; until here the consumer cannot see a partly written block.
    fifo.finishedWrite(size1 + size2);
    return true;
}

int MidiOutQueue::deliverTo(MidiOutSink* sink)
{
    int delivered = 0;
    const auto ready = fifo.getNumReady();
    int start1, size1, start2, size2;
    fifo.prepareToRead(ready, start1, size1, start2, size2);

    const auto read = [&](int start, int size) {
        for (int i = 0; i < size; ++i)
        {
            const auto& slot = slots[static_cast<size_t>(start + i)];
            const auto& m = slot.message;
            if (startsShortMessage(m.status))
            {
                const juce::uint8 data[] = { m.status, static_cast<juce::uint8>(m.byte1 & 0x7f),
                                             static_cast<juce::uint8>(m.byte2 & 0x7f) };
                block.addEvent(data, juce::MidiMessage::getMessageLengthFromFirstByte(m.status), 0);
            }
            // The mark counts even when its own message was left out, so neighbouring blocks do
            // not merge. A block left empty is counted but not sent.
            if (slot.endsBlock)
            {
                if (sink != nullptr && ! block.isEmpty())
                    sink->sendBlockNow(block);
                block.clear();
                ++delivered;
            }
        }
    };
    read(start1, size1);
    read(start2, size2);
    // Frees the slots only after they were read, since the producer may overwrite them from here
    // on.
    fifo.finishedRead(size1 + size2);
    return delivered;
}
