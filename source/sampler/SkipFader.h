#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Makes playback jumps click-free. At a jump the caller renders the new material itself and hands the fader
// the old material's continuation; the fader fades that out linearly over one fade length into a circular
// stereo buffer and mixes it into the caller's output later, while the new material rises from a start
// level along a ramp that is linear in decibels.
//
// Audio thread only, apart from setFadeLength (prepare time). Nothing here allocates after setFadeLength.
class SkipFader
{
public:
    SkipFader();
    ~SkipFader();

    // Prepare time: sizes the buffer to ten fade lengths, drops pending fades and resets the gain.
    void setFadeLength(int numSamples);
    int getFadeLength() const noexcept { return fadeLength; }

    //==============================================================================================
    // Audio thread

    // Adds one fade-out of `source` (at most two channels) read from `startPosition` at `speed`, beginning
    // `delay` samples after the next sample to mix: a caller that mixes a block after adding its fades
    // places each at its offset in the block.
    void addFade(double startPosition, const juce::AudioBuffer<float>& source, float gain, float speed, int delay = 0);

    // Mixes pending fades into the block and applies the gain ramp to the block's own signal.
    void processFades(juce::dsp::AudioBlock<float> block);
    void processFades(juce::AudioBuffer<float>& buffer);

    // Starts the new material at `levelDb` and ramps it to 0 dB over one fade length.
    void setGaindB(float levelDb);

private:
    float nextLinearGain() noexcept;
    // The common case of a read at speed 1 from a whole position: every value is a source sample.
    void addWholeSampleFade(int start, const juce::AudioBuffer<float>& source, float n, float gain, int origin,
                            int channels) noexcept;

    juce::AudioBuffer<float> fadeBuffer;
    // 1 - k / (n - 1) for a fade of one whole fade length, the falling gain of most fades.
    std::vector<float> fullFadeRamp;
    int position = 0;
    // Samples from `position` on that may hold fades; past them the buffer is silent.
    int pendingLength = 0;
    int fadeLength = 2000;

    float currentDb = 0.0f, targetDb = 0.0f, stepDb = 0.0f;
    int countdown = 0;
    int rampLength = 2000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SkipFader)
};
