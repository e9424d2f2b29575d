#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Runs blocks of a hosted VST3 instance by calling its audio processor directly, so that MIDI controllers,
// pitch wheels and channel pressure reach the wrapper as its controller parameters at their own sample
// offsets, one point per message. JUCE's own host folds every such parameter into one value per block at
// offset 0, which loses the timing of a jog wheel's stream. Notes and other messages go as events with their
// offsets. The instance must be prepared (by JUCE's host) and processed on this thread only.
class Vst3TimedMidi
{
public:
    // False (with a reason) when the instance is not a VST3 or its processor cannot be reached.
    Vst3TimedMidi(juce::AudioPluginInstance& instance, int maximumBlockSize, double sampleRate);
    ~Vst3TimedMidi();

    bool isValid() const;
    juce::String getError() const;

    // Processes buffer (the main output bus's channels; the input buses get silence) with the messages of
    // midi at their positions and the transport of playHead (none: stopped, at the count of processed
    // samples). Allocates nothing while the block stays within the maximum size.
    void processBlock(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                      const juce::AudioPlayHead* playHead = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
