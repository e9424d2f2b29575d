#pragma once

#include "framework/params/MidiParam.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The arithmetic the measure-locked grain effects share: where in the measure the play head stands, how a
// length parameter becomes samples, the playback rate of a pitch parameter, the window grid and the level
// their editors draw of a recording. Pure functions, safe on any thread.
namespace GrainTiming
{
// Rates outside this span would ask for more grain material per block than the effects keep room for.
constexpr float minRate = 0.0625f, maxRate = 16.0f;

// The place in the measure, 0 .. 1 (1 excluded): a reported tempo of 0 stands still at 0; the numerator
// counts as 2 .. 20 (2 without a time signature) and a missing position as 0.
double phaseInMeasure(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

// The value of a length parameter in samples by its current units: "meas" counts measures, "ms"
// milliseconds at the rate, anything else samples. Never negative, never NaN.
double lengthInSamples(const MidiParam& length, int measureLength, double sampleRate);

// The playback rate of a pitch parameter: semitones in "semis" mode, percent in "%" mode (any other
// units count as semitones), clamped to minRate .. maxRate.
float rateOf(const MidiParam& pitch);

// The sample of the measure at a phase: the nearest one, or the sample that follows the previous write
// when it is within one of it, so that rounding in the host's position leaves no hole in a recording.
int placeInMeasure(double phase, int measureLength, int previousWriteEnd) noexcept;

// value modulo a positive length, in 0 .. length - 1.
int wrap(std::int64_t value, int length) noexcept;

// The window boundary a requested start snaps to: the one before it, or the next one when the request lies
// more than 0.8 of a window past it (wrapping at the measure's end). window is at least 1 sample.
int snapToWindow(int position, double window, int measureLength) noexcept;

// The mean of the first two channels' RMS over count samples from start, both clamped to the recording;
// 0 for an empty stretch or a recording of fewer than two channels.
float recordLevel(const juce::AudioBuffer<float>& record, int start, int count);
} // namespace GrainTiming
