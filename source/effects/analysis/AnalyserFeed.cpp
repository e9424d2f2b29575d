/*
 * Copies a block piece by piece into a preallocated buffer, cleans the copy and runs the analyser
 * on it.
 */
#include "effects/analysis/AnalyserFeed.h"

#include "dsp/NonFiniteSamples.h"

void AnalyserFeed::prepare(int numChannels, int blockSize)
{
    const int channels = juce::jmax(1, numChannels), samples = juce::jmax(1, blockSize);
    if (copy.getNumChannels() != channels || copy.getNumSamples() != samples)
        copy.setSize(channels, samples, false, false, true);
    midi.ensureSize(256);
}

void AnalyserFeed::feed(FFTProcessor& analyser, const juce::AudioBuffer<float>& block) noexcept
{
    const int room = copy.getNumSamples();
    const int channels = juce::jmin(block.getNumChannels(), copy.getNumChannels());
    const int total = block.getNumSamples();
    if (analyser.getSampleRate() <= 0.0)
        return; // not prepared yet
    // With room for 512 samples, a block of 1200 runs as 512, 512 and 176. A room of 0, as before
    // prepare, must skip the loop, because start would never advance.
    for (int start = 0; room > 0 && channels > 0 && start < total; start += room)
    {
        const int n = juce::jmin(room, total - start);
        for (int c = 0; c < channels; ++c)
            copy.copyFrom(c, 0, block, c, start, n);
        juce::AudioBuffer<float> view(copy.getArrayOfWritePointers(), channels, n);
        zeroNonFinite(view, channels, 0, n);
        midi.clear();
        analyser.processBlock_internal(view, midi);
    }
}
