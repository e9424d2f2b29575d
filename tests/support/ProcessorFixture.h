#pragma once

#include "support/ScriptedPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Drives an AudioProcessor block by block on the calling thread, as a host would but without devices:
// in-process processors and hosted plug-in instances alike.
class ProcessorFixture
{
public:
    // Writes the input of one block into the buffer (which holds the last output until then).
    using Fill = std::function<void(juce::AudioBuffer<float>& block, int blockIndex)>;
    using Inspect = std::function<void(const juce::AudioBuffer<float>& block, const juce::MidiBuffer&, int blockIndex)>;

    explicit ProcessorFixture(juce::AudioProcessor& processorToDrive);
    ~ProcessorFixture();

    // Sets the main buses to the channel counts (canonical layouts) and prepares; false if the layout is refused.
    bool prepare(double sampleRate, int blockSize, int inputChannels = 2, int outputChannels = 2);

    // Runs numBlocks blocks of the prepared size; without fill the input is silence.
    void processBlocks(int numBlocks, const Fill& fill = {}, const Inspect& inspect = {});

    // Processes the buffer as it stands, with the given length (may exceed the prepared size when the
    // processor is called directly). Allocates nothing while the length stays within the prepared size.
    void processBlock(int numSamples);
    void processBlock() { processBlock(preparedBlockSize); }

    juce::AudioBuffer<float>& getBuffer() { return buffer; }
    juce::MidiBuffer& getMidi() { return midi; }
    ScriptedPlayHead& getPlayHead() { return playHead; }
    int getBlockSize() const { return preparedBlockSize; }
    double getSampleRate() const { return preparedRate; }

    // Delivers posted messages, timers and change messages for about the given time.
    static void pumpMessages(int milliseconds);

private:
    juce::AudioProcessor& processor;
    ScriptedPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    bool prepared = false;
};
