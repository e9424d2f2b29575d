/*
 * Derives the whole reported transport position from one sample counter and the public tempo and
 * signature fields. Changing the tempo therefore rescales the musical position from time zero.
 */
#include "support/ScriptedPlayHead.h"

#include <cmath>

double ScriptedPlayHead::ppqPosition() const { return static_cast<double>(timeInSamples) / sampleRate * bpm / 60.0; }

juce::Optional<juce::AudioPlayHead::PositionInfo> ScriptedPlayHead::getPosition() const
{
    PositionInfo info;
    const auto ppq = ppqPosition();
    // Bar length in quarter notes: 6/8 gives 3, so a position of 7 quarters has its last bar start
    // at 6 and a bar count of 2.
    const auto quartersPerBar = numerator * 4.0 / denominator;
    info.setTimeInSamples(timeInSamples);
    info.setTimeInSeconds(static_cast<double>(timeInSamples) / sampleRate);
    if (reportsTempo)
        info.setBpm(bpm);
    info.setTimeSignature(TimeSignature { numerator, denominator });
    info.setPpqPosition(ppq);
    info.setPpqPositionOfLastBarStart(std::floor(ppq / quartersPerBar) * quartersPerBar);
    info.setBarCount(static_cast<juce::int64>(ppq / quartersPerBar));
    info.setIsPlaying(playing);
    info.setIsLooping(looping);
    return info;
}

void ScriptedPlayHead::advance(int numSamples)
{
    if (playing)
        timeInSamples += numSamples;
}
