#pragma once

#include "turntable/deck/DeckFixture.h"
#include "turntable/platter/TurntableMidiAdaptor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

// A prepared deck whose MIDI platter the test drives block by block, without the control low-pass unless
// it asks for it, so that speeds read back exactly.
struct PlatterFixture
{
    using Timed = std::pair<int, juce::MidiMessage>;

    explicit PlatterFixture(double rate = 48000.0, int block = 512) : deckFixture(rate, block)
    {
        adaptor.useControl = false;
    }

    static juce::MidiBuffer bufferOf(const std::vector<Timed>& messages)
    {
        juce::MidiBuffer b;
        for (const auto& [time, m] : messages)
            b.addEvent(m, time);
        return b;
    }

    // One block of the adaptor alone.
    void process(const std::vector<Timed>& messages, int n)
    {
        midi = bufferOf(messages);
        adaptor.processMidi(midi, n);
    }

    // Maps a deck parameter to exactly this message, as learning would.
    void map(Turntable::Param p, const juce::MidiMessage& m)
    {
        MidiMessageParsed parsed(m, juce::String());
        deckFixture.param(p).mapMidiCommand(parsed);
    }

    void touch(bool on) { deckFixture.deck->setMidiScratching(on); }

    DeckFixture deckFixture;
    TurntableMidiAdaptor& adaptor { deckFixture.deck->getMidiAdaptor() };
    juce::MidiBuffer midi;
};

inline juce::MidiMessage cc(int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}
