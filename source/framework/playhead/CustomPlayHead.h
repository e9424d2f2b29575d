#pragma once

#include <juce_core/juce_core.h>

// JUCE's audio headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_audio_basics/juce_audio_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <juce_events/juce_events.h>

#include <atomic>

// The one musical clock of the process. The master processor refreshes it once per block, copying
// the host's transport (updateFromDAW) or advancing it by the block when there is no host transport
// to follow (moveMarkers); everything that needs tempo, bar or beat reads it.
//
// Written by the audio thread (and setBpm from the message thread), read from any thread. Every
// field is a separate atomic: a reader never blocks and sees whole values, though it may combine
// fields of two different blocks.
class CustomPlayHead : public juce::AudioPlayHead, public juce::ChangeBroadcaster
{
public:
    CustomPlayHead();
    ~CustomPlayHead() override;

    // Always present: the stored transport state.
    juce::Optional<PositionInfo> getPosition() const override;

    //==============================================================================
    // Audio thread: once per block, from the master processor.

    // Takes the host's transport. A null host, or one that gives no position, changes nothing.
    void updateFromDAW(juce::AudioPlayHead* host);

    // Advances the clock by one block at the given rate while no host transport is followed.
    void moveMarkers(int numSamples, float sampleRate);

    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

    //==============================================================================
    // Message thread: the metronome's tempo, kept until a host supplies one.
    void setBpm(float bpm);
    // Message thread: the bar of the free-running clock, kept until a host supplies one.
    void setTimeSignature(TimeSignature signature);

    //==============================================================================
    // Any thread.
    int getBeatsPerMeasure() const;
    int getCurrentBeat() const;           // beat within the bar, from 1
    int getCurrentMeasure() const;        // whole bars of `numerator` quarter notes; 0 for a numerator of 0
    int getCurrentEigth() const;          // eighth within four quarter notes, 0..7
    int getCurrentSixteenth() const;      // sixteenth within four quarter notes, 0..15
    double getMeterPercentage() const;    // place within four quarter notes, 0..1
    bool isCrossingEigthNote() const;     // the last advance crossed an eighth-note boundary
    bool isCrossingSixteenthNote() const; // ... or a sixteenth-note boundary

    double getRunningSampleCount() const noexcept { return runningSampleCount.load(std::memory_order_relaxed); }

private:
    enum Mark : uint32_t
    {
        timeSignatureMark = 1u << 0,
        loopPointsMark = 1u << 1,
        frameRateMark = 1u << 2,
        timeInSecondsMark = 1u << 3,
        lastBarStartMark = 1u << 4,
        ppqMark = 1u << 5,
        editOriginMark = 1u << 6,
        tempoMark = 1u << 7,
        timeInSamplesMark = 1u << 8,
        barCountMark = 1u << 9,
        hostTimeMark = 1u << 10,
        playingFlag = 1u << 11,
        recordingFlag = 1u << 12,
        loopingFlag = 1u << 13
    };

    bool has(uint32_t mark) const noexcept { return (marks.load(std::memory_order_relaxed) & mark) != 0; }
    void setMark(uint32_t mark, bool on) noexcept;
    double ppqOrZero() const noexcept;
    int numerator() const noexcept;

    static int64_t packTimeSignature(TimeSignature) noexcept;
    static TimeSignature unpackTimeSignature(int64_t) noexcept;
    static int packFrameRate(FrameRate) noexcept;
    static FrameRate unpackFrameRate(int) noexcept;

    std::atomic<uint32_t> marks { 0 };
    std::atomic<int64_t> timeSignature { packTimeSignature({ 4, 4 }) };
    std::atomic<double> loopStart { 0.0 }, loopEnd { 0.0 };
    std::atomic<int> frameRate { packFrameRate(FrameRate().withBaseRate(30)) };
    std::atomic<double> timeInSeconds { 0.0 };
    std::atomic<double> lastBarStart { 0.0 };
    std::atomic<double> ppq { 0.0 };
    std::atomic<double> editOrigin { 0.0 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<int64_t> timeInSamples { 0 };
    std::atomic<int64_t> barCount { 0 };
    std::atomic<uint64_t> hostTime { 0 };

    std::atomic<double> runningSampleCount { 0.0 };
    std::atomic<double> previousPpq { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomPlayHead)
};
