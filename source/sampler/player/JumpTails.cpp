/*
 * Collects stereo tails as pairs of reads and renders them in one call before passing them to the
 * fader. prepare has to run first, as it sizes the buffer that flush renders into.
 */
#include "sampler/player/JumpTails.h"

void JumpTails::prepare(int length)
{
    fadeLength = std::max(0, length);
    buffer.setSize(2 * maxTails, fadeLength + 1);
    buffer.clear();
    numTails = 0;
}

void JumpTails::defer(const SimpleResampler& left, const SimpleResampler& right, const juce::AudioBuffer<float>& source,
                      double position, float speed, int delay, SkipFader& fader) noexcept
{
    // Empties the batch before the indices below would run past the arrays.
    if (numTails == maxTails)
        flush(source.getNumSamples(), fader);
    // Tail t owns entries 2t and 2t + 1, so tail 3 uses 6 and 7; flush finds its channels in the
    // buffer by the same rule.
    reads[(size_t) (2 * numTails)] = left.takeRead(source.getReadPointer(0), position, speed);
    reads[(size_t) (2 * numTails + 1)] = right.takeRead(source.getReadPointer(1), position, speed);
    delays[(size_t) numTails] = delay;
    ++numTails;
}

void JumpTails::flush(int sourceLength, SkipFader& fader) noexcept
{
    if (numTails == 0)
        return;
    SimpleResampler::renderReads(reads.data(), 2 * numTails, sourceLength, buffer.getArrayOfWritePointers(),
                                 fadeLength);
    for (int t = 0; t < numTails; ++t)
    {
        // A view of this tail's two channels: the fader reads at most two.
        const juce::AudioBuffer<float> tail(buffer.getArrayOfWritePointers() + 2 * t, 2, fadeLength + 1);
        fader.addFade(0.0, tail, 1.0f, 1.0f, delays[(size_t) t]);
    }
    numTails = 0;
}
