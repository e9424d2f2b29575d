#pragma once

#include "framework/nodes/AudioNode.h"
#include "turntable/timecode/TimecodeReader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <memory>

class Turntable;

// A deck's timecoded-vinyl input: the configured input pair through the node "vinyl" into the reader,
// which decodes one speed per sample. This version carries what the deck and the main processor call;
// its reader stays at type "none" until a format is chosen, so the deck's speed is not touched.
class VinylAdaptor : public juce::ChangeBroadcaster, public juce::ChangeListener
{
public:
    explicit VinylAdaptor(Turntable* owner);
    ~VinylAdaptor() override;

    void prepareToPlay(double sampleRate, int blockSize);
    // Audio thread, once per block.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // A copy of the reader's speeds of the last block (audio thread, right after processBlock).
    juce::Array<float>& getFreqArray();

    void setEnabled(bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    void setType(TimecodeReader::VinylType type);

    void loadSettings(juce::ValueTree deckSettings);
    void saveSettings(juce::ValueTree deckSettings);

    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    std::unique_ptr<TimecodeReader> reader;
    Turntable* deck = nullptr;
    juce::CriticalSection lock;
    juce::Array<float> freqCopy;
    int sampleRate = 0;
    AudioNode vinylNode { "vinyl" };
    int channel = -1;
    bool enabled = true;

private:
    JUCE_DECLARE_NON_COPYABLE(VinylAdaptor)
};
