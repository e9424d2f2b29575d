#pragma once

#include "turntable/midi/MidiOutSink.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A status byte and two data bytes, as a controller profile writes them.
struct ShortMidiMessage
{
    juce::uint8 status = 0;
    juce::uint8 byte1 = 0;
    juce::uint8 byte2 = 0;
};

// Carries short MIDI messages from the audio thread to a thread that may talk to a device. Messages go in
// as blocks; a block is published whole or, when it does not fit, dropped whole, and comes out as one
// MidiBuffer with every message at sample 0.
//
// One producer at a time (callers serialise producers, e.g. under a lock the audio thread only tries) and
// one consumer. The producer never waits or allocates.
class MidiOutQueue
{
public:
    static constexpr int defaultCapacity = 4096;

    explicit MidiOutQueue(int capacity = defaultCapacity);

    //==== Producer ===================================================================================
    bool pushBlock(const ShortMidiMessage* messages, int count) noexcept;
    bool push(const ShortMidiMessage& message) noexcept { return pushBlock(&message, 1); }

    //==== Consumer ===================================================================================
    // Hands every waiting block to the sink (with null they are dropped); returns the number of blocks.
    // Messages whose status byte cannot start a short message are left out, and data bytes are kept to
    // seven bits, so what a profile writes cannot send the device malformed MIDI.
    int deliverTo(MidiOutSink* sink);
    void discardAll() { deliverTo(nullptr); }
    int getNumWaiting() const noexcept { return fifo.getNumReady(); }

private:
    struct Slot
    {
        ShortMidiMessage message;
        bool endsBlock = false;
    };

    juce::AbstractFifo fifo;
    std::vector<Slot> slots;
    juce::MidiBuffer block;

    JUCE_DECLARE_NON_COPYABLE(MidiOutQueue)
};
