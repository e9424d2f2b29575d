#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host transport for tests: tempo, time signature and play state are set by the test, and the position
// moves on by each processed block.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    double sampleRate = 44100.0;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool playing = true;
    bool looping = false;
    bool reportsTempo = true; // false: a host that gives no tempo
    juce::int64 timeInSamples = 0;

    juce::Optional<PositionInfo> getPosition() const override;
    void advance(int numSamples);
    double ppqPosition() const;
};
