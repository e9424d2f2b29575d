/*
 * Packs each MIDI message into one 64-bit word and keeps the words in a ring that add fills and
 * getRow reads back, newest first. The word is stored before the write index advances, both with
 * release order, so a reader that acquires the new index also finds the new message.
 */
#include "framework/shared/RecentMidi.h"

namespace
{
constexpr uint8_t sysExStatus = 0xf0;
}

RecentMidi::RecentMidi() noexcept
{
    const auto placeholder = juce::MidiMessage::noteOn(1, 1, 1.0f);
    const auto* bytes = placeholder.getRawData();
    const auto word = pack({ bytes[0], bytes[1], bytes[2], false, 0 });
    for (auto& entry : ring)
        entry.store(word, std::memory_order_relaxed);
}

//==== Audio thread ===================================================================================
void RecentMidi::add(const uint8_t* bytes, int length) noexcept
{
    if (bytes == nullptr || length <= 0)
        return;

    Entry e;
    e.sequence = nextSequence++;
    e.sysEx = bytes[0] == sysExStatus;
    e.status = e.sysEx ? sysExStatus : bytes[0];
    if (! e.sysEx)
    {
        // A short message leaves the absent bytes at 0: the two bytes C0 05 give data1 5 and data2
        // 0.
        e.data1 = length > 1 ? bytes[1] : 0;
        e.data2 = length > 2 ? bytes[2] : 0;
    }

    const int index = writeIndex.load(std::memory_order_relaxed);
    ring[static_cast<size_t>(index)].store(pack(e), std::memory_order_release);
    writeIndex.store((index + 1) % size, std::memory_order_release);
}

//==== Any thread =====================================================================================
RecentMidi::Entry RecentMidi::getRow(int row) const noexcept
{
    // The remainder of a negative number is negative in C++, hence the added size: write index 0
    // and row 0 give -1, then 19.
    const int index = (((getWriteIndex() - 1 - row) % size) + size) % size;
    return unpack(ring[static_cast<size_t>(index)].load(std::memory_order_acquire));
}

juce::MidiMessage RecentMidi::Entry::toMidiMessage() const
{
    if (sysEx)
    {
        const uint8_t nothing = 0;
        return juce::MidiMessage::createSysExMessage(&nothing, 0);
    }
    // A value below 0x80 is a data byte and cannot start a message.
    if (status < 0x80)
        return {};
    const auto length = juce::MidiMessage::getMessageLengthFromFirstByte(status);
    const uint8_t bytes[] = { status, data1, data2 };
    return juce::MidiMessage(bytes, juce::jlimit(1, 3, length));
}

// Each field is widened before its shift, as sequence would not survive a shift by 32 in its own
// type. Example: 90 3C 64 with sequence 5 packs to 0x0000000500643C90.
uint64_t RecentMidi::pack(const Entry& e) noexcept
{
    return static_cast<uint64_t>(e.status) | (static_cast<uint64_t>(e.data1) << 8)
           | (static_cast<uint64_t>(e.data2) << 16) | (static_cast<uint64_t>(e.sysEx ? 1 : 0) << 24)
           | (static_cast<uint64_t>(e.sequence) << 32);
}

RecentMidi::Entry RecentMidi::unpack(uint64_t w) noexcept
{
    Entry e;
    e.status = static_cast<uint8_t>(w & 0xff);
    e.data1 = static_cast<uint8_t>((w >> 8) & 0xff);
    e.data2 = static_cast<uint8_t>((w >> 16) & 0xff);
    e.sysEx = ((w >> 24) & 1) != 0;
    e.sequence = static_cast<uint32_t>(w >> 32);
    return e;
}
