#pragma once

#include "effects/analysis/FFTProcessor.h"

// How an effect shows an embedded analyser what it hears: the analyser runs its own pipeline (its fades and
// mix among it) on a copy, so it never changes the audio it watches, and a block longer than prepared runs
// in pieces of the prepared size. prepare sizes everything on the message or load thread; feed allocates
// nothing.
class AnalyserFeed
{
public:
    void prepare(int numChannels, int blockSize);
    void feed(FFTProcessor& analyser, const juce::AudioBuffer<float>& block) noexcept; // audio thread

private:
    juce::AudioBuffer<float> copy;
    juce::MidiBuffer midi;
};
