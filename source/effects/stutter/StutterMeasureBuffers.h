#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The buffers of the stutter whose size follows the measure: the recording, its held copy and the grain.
// A set is built whole on the message thread for one measure length and handed to the audio thread, which
// never resizes a set beyond the room it was built with.
struct StutterMeasureBuffers
{
    explicit StutterMeasureBuffers(int length)
        : measureLength(length), record(2, length), held(2, length), grain(2, length + 8)
    {
        record.clear();
        held.clear();
        grain.clear();
        // A new grain is half a measure long; its storage has room for the longest grain, one measure and a
        // sample (with the spare that a resize's sample alignment asks for).
        grain.setSize(2, length / 2, false, true, true);
    }

    int getGrainCapacity() const noexcept { return measureLength + 1; }

    const int measureLength;
    juce::AudioBuffer<float> record, held, grain;
    StutterMeasureBuffers* nextRetired = nullptr; // the audio thread's list of sets to free
};
