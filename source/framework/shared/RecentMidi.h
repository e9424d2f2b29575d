#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The last 20 MIDI messages the master received, for the MIDI monitor. The audio thread writes, any
// thread reads, and neither waits: each entry is one plain atomic word (status, up to two data bytes, a
// sequence number), so a reader sees either the old or the new message, never a mixture. A
// system-exclusive message is only marked; its bytes are not kept.
class RecentMidi
{
public:
    static constexpr int size = 20;

    struct Entry
    {
        uint8_t status = 0, data1 = 0, data2 = 0;
        bool sysEx = false;
        uint32_t sequence = 0; // 0 for the placeholders of a new process, then 1, 2, ...

        // The message for display; a system-exclusive entry gives an empty system-exclusive message.
        juce::MidiMessage toMidiMessage() const;
    };

    // Filled with placeholder note-ons (channel 1, note 1, velocity 1.0), write index 0.
    RecentMidi() noexcept;

    // Audio thread, one writer: stores the message at the write index, which then advances. The raw
    // form takes a MIDI buffer's bytes as they are (juce::MidiMessageMetadata), so nothing is copied.
    void add(const uint8_t* bytes, int numBytes) noexcept;
    void add(const juce::MidiMessage& message) noexcept { add(message.getRawData(), message.getRawDataSize()); }

    // Any thread. Row 0 is the newest message: ring[(write index - 1 - row) mod 20].
    Entry getRow(int row) const noexcept;
    int getWriteIndex() const noexcept { return writeIndex.load(std::memory_order_acquire); }

private:
    static uint64_t pack(const Entry&) noexcept;
    static Entry unpack(uint64_t) noexcept;

    std::array<std::atomic<uint64_t>, size> ring;
    std::atomic<int> writeIndex { 0 };
    uint32_t nextSequence = 1; // written by the one writer only

    JUCE_DECLARE_NON_COPYABLE(RecentMidi)
};
