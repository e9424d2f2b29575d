#pragma once

#include "sampler/LiveResampler.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class Turntable;

// Live input scratched like a record: the stereo input is recorded into a 60-second ring, and the ring is
// played back along the linked deck's speed per sample. Whenever the read head would reach or pass the
// write head within a block, the block plays at the one constant speed that lands it on the write head,
// written into the deck's speed array so that the deck's own use of it sees the same speeds.
//
// Threads: processBlock runs on the audio thread, within the linked deck's processing of the same block.
// resync may be asked for from any thread and takes effect at the next block. The deck's overview reads the
// heads through atomics.
class ScratchableStream : public juce::AudioProcessor
{
public:
    static constexpr double ringSeconds = 60.0;
    static constexpr int initialRingLength = 2646000; // 60 s at 44.1 kHz

    ScratchableStream();
    ~ScratchableStream() override;

    const juce::String getName() const override { return "Scratchable Stream"; }
    // Preparing thread: the ring becomes 60 s at the rate (and so loses its recording).
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    // Audio thread: records the input, then replaces it with the ring's replay.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void linkToTurntable(Turntable* newDeck) noexcept { deck.store(newDeck); }
    Turntable* getLinkedTurntable() const noexcept { return deck.load(); }
    // The read head moves onto the write head at the next block.
    void resync() noexcept { resyncRequested.store(true); }

    // Adds the ring's level around the read head to the overview, one point per numSamples / size samples,
    // stopping at audio not recorded yet.
    void addToRMSArray(juce::Array<float>* overview, int numSamples);
    // Copies the numSamples ring samples that end at the read head, then what lies between the read and the
    // write head as far as the destination allows; returns how many samples of the latter were copied.
    int copyAudioTo(juce::AudioBuffer<float>* destination, int numSamples);

    int getRingLength() const noexcept { return ringLength; }
    double getReadPosition() const noexcept { return readPos.load(); }
    int getWritePosition() const noexcept { return writePos.load(); }
    // Places the heads (not while a block runs): for tests and the benchmark.
    void setHeads(int write, double read) noexcept;

    //==== The processor's remaining duties ===========================================================
    const juce::String getProgramName(int) override { return {}; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    void record(const juce::AudioBuffer<float>& input, int numSamples);
    void replay(juce::AudioBuffer<float>& output, const float* speeds, int numSamples, double start);
    double wrap(double position) const noexcept;
    void copyFromRing(juce::AudioBuffer<float>& destination, int destinationStart, int ringStart, int count) const;

    // One sample more than the ring's length: the last mirrors the first, so that a read between the last
    // index and the first interpolates across the seam.
    juce::AudioBuffer<float> ring;
    int ringLength = initialRingLength;
    std::atomic<Turntable*> deck { nullptr };
    std::atomic<int> writePos { 0 };
    std::atomic<double> readPos { 0.0 };
    std::atomic<bool> resyncRequested { false };
    LiveResampler resampler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScratchableStream)
};
