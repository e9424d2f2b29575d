#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

class Turntable;

// A deck's MIDI platter: turns a controller's jog wheel into a speed offset per sample, which the deck adds
// to its speed while it is MIDI scratching. This version carries what the deck calls; it decodes nothing,
// so its offsets stay empty and the deck's speed is not touched.
class TurntableMidiAdaptor : public juce::ChangeListener
{
public:
    explicit TurntableMidiAdaptor(Turntable* owner);
    ~TurntableMidiAdaptor() override;

    void setSampleRate(int rate);
    // Audio thread, once per block.
    void processMidi(juce::MidiBuffer& midi, int numSamples);
    // The platter speed minus the deck's base speed for each sample of the last block.
    const juce::Array<float>& getFreqArray() const noexcept { return freqArray; }

    void loadSettings(juce::ValueTree deckSettings);
    void saveSettings(juce::ValueTree deckSettings);

    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    Turntable* deck = nullptr;
    int platterMode = 2;
    double sampleRate = 0.0;
    juce::Array<float> freqArray;

private:
    JUCE_DECLARE_NON_COPYABLE(TurntableMidiAdaptor)
};
