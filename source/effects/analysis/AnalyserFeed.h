#pragma once

#include "effects/analysis/FFTProcessor.h"

// How an effect shows an embedded analyser what it hears: the analyser's own processing runs on a copy
// (inside the effect's pipeline, so without a pipeline of its own), with any sample that is no number
// silenced, so it never changes the audio it watches; a block longer than prepared runs in pieces of the
// prepared size. prepare sizes everything on the message or load thread; feed allocates nothing.
class AnalyserFeed
{
public:
    void prepare(int numChannels, int blockSize);
    void feed(FFTProcessor& analyser, const juce::AudioBuffer<float>& block) noexcept; // audio thread

private:
    juce::AudioBuffer<float> copy;
    juce::MidiBuffer midi;
};
