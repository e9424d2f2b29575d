#pragma once

#include "sampler/SimpleResampler.h"
#include "sampler/SkipFader.h"

#include <array>

// The old material's continuations of the jumps in one block, rendered together. A jump's tail (one fade
// length of both channels, read on from where the jump left) is the costly part of a jump, and each tail's
// two filter chains alone keep the processor waiting; a few tails rendered side by side fill those waits.
// A tail only needs its readers' filter state at the jump, so it can be held back until the batch is full
// or the block's jumps are done, then faded in at its offset in the block: the fader mixes the block only
// after that. Tails go to the fader in the order of their jumps, so the sums are those of one at a time.
//
// Audio thread, apart from prepare. Nothing here allocates after prepare.
class JumpTails
{
public:
    static constexpr int maxTails = SimpleResampler::maxParallelReads / 2;

    // Prepare time: room for maxTails tails of one fade length.
    void prepare(int fadeLength);

    // Whether a tail at this speed can wait: the readers then read it on their interpolating path.
    static bool canDefer(const SimpleResampler& left, const SimpleResampler& right, float speed) noexcept
    {
        return left.readsWithoutPreFilter(speed) && right.readsWithoutPreFilter(speed);
    }

    // Keeps a tail of both channels of `source` from `position` at `speed`, as the two readers would read
    // it now, for the fader at `delay` samples into the block. A full batch is rendered first.
    void defer(const SimpleResampler& left, const SimpleResampler& right, const juce::AudioBuffer<float>& source,
               double position, float speed, int delay, SkipFader& fader) noexcept;

    // Renders the waiting tails and hands them to the fader in the order they came.
    void flush(int sourceLength, SkipFader& fader) noexcept;

    bool isEmpty() const noexcept { return numTails == 0; }

private:
    std::array<SimpleResampler::ConstantSpeedRead, SimpleResampler::maxParallelReads> reads;
    std::array<int, maxTails> delays {};
    // One fade length of each tail's two channels, and one sample more: the fader stops a read one sample
    // before its source's end.
    juce::AudioBuffer<float> buffer;
    int fadeLength = 0;
    int numTails = 0;
};
