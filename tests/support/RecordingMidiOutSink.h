#pragma once

#include "turntable/midi/MidiOutSink.h"

#include <vector>

// A MIDI output that keeps every block it is sent, each as its messages' bytes and sample positions.
class RecordingMidiOutSink : public MidiOutSink
{
public:
    struct Message
    {
        std::vector<juce::uint8> bytes;
        int samplePosition = 0;
    };
    using Block = std::vector<Message>;

    void sendBlockNow(const juce::MidiBuffer& block) override
    {
        Block b;
        for (const auto event : block)
            b.push_back({ std::vector<juce::uint8>(event.data, event.data + event.numBytes), event.samplePosition });
        blocks.push_back(std::move(b));
    }

    // Every message of every block, in the order sent.
    std::vector<std::vector<juce::uint8>> allMessages() const
    {
        std::vector<std::vector<juce::uint8>> all;
        for (const auto& b : blocks)
            for (const auto& m : b)
                all.push_back(m.bytes);
        return all;
    }

    std::vector<Block> blocks;
};
