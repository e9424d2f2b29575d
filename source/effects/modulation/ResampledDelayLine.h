#pragma once

#include "sampler/SimpleResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The modulated read shared by the vibrato and the chorus: a two-channel circular line read by one resampler
// per channel at d x lfo + (write + i - d), so sample i comes out d x (1 - lfo) samples late. The depth d
// ramps linearly over each block from the previous block's value, so that a Delay or Depth change does not
// click. Positions are doubles: at 192 kHz a two-second line is 384000 samples, where a float would misplace
// each block start by up to 1/32 sample.
//
// With anti-aliasing asked for, the resamplers filter every block whose read moves; a block read at speed 1
// throughout is an exact copy one sample late.
//
// Sized in prepare (message thread); process runs on the audio thread without allocating.
class ResampledDelayLine
{
public:
    // Allocates: a line of lineLength samples and work room for blocks of up to maxBlockSize.
    void prepare(int lineLength, int maxBlockSize, bool antiAliasing);

    // Feeds the block's first two channels into the line and renders the delayed signal into the wet buffer.
    // lfo holds one value in -1 .. 1 per sample; targetDepth is in samples. n is at most the prepared size.
    void process(const juce::AudioBuffer<float>& input, const float* lfo, double targetDepth, int n) noexcept;
    // Back to the state prepare leaves, without reallocating: silent line and wet buffer, positions at 0.
    void clearAudio() noexcept;

    // The first n samples of channels 0 and 1 are the last block's delayed signal.
    const juce::AudioBuffer<float>& getWet() const noexcept { return wet; }
    int getLineLength() const noexcept { return line.getNumSamples(); }
    int getMaxBlockSize() const noexcept { return wet.getNumSamples(); }
    double getWritePosition() const noexcept { return writePosition; }
    // In the write position's frame: below 0 while the write position has wrapped and the read has not.
    double getReadPosition() const noexcept { return readPosition; }
    // How far the next write lies ahead of the last read, in samples: 1 + d x (1 - lfo) of the last sample.
    double getLag() const noexcept { return writePosition - readPosition; }
    double getPreviousDepth() const noexcept { return previousDepth; }
    // Read offsets of the last block (the first n): the distance each output moved its read position.
    const float* getSpeeds() const noexcept { return speeds.data(); }

private:
    void write(const juce::AudioBuffer<float>& input, int n) noexcept;

    juce::AudioBuffer<float> line { 2, 2048 };
    juce::AudioBuffer<float> wet { 2, 512 };
    std::vector<float> speeds;
    SimpleResampler resamplers[2];
    double writePosition = 0.0, readPosition = 0.0, previousDepth = 0.0;
    int lastLength = 0;
    bool antiAlias = false; // asked for by the owner
    bool filtering = false; // the resamplers' stage is on now
};
