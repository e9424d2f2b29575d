#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>

// The eight hot cues of a sample player, each a fraction 0..1 of its clip's length so that they survive
// resampling and reloading, or -1 for an empty cue. Fractions are doubles: a float fraction of a
// six-minute track lands up to a sample off the place it was set at. A press on a set cue calls onTrigger;
// a press on an empty one while the clip plays inside it stores the playing position.
//
// Entries are atomics: the audio thread reads them (play from cue 1, the deck's cue pads) and may store a
// cue, while the message thread edits them. Change messages leave the message thread at once; from any
// other thread they are only marked, and the owner's timer sends them (takePendingChange).
class CueControl : public juce::ChangeBroadcaster
{
public:
    static constexpr int numCues = 8;

    CueControl();

    // Called with the cue index and the press velocity; installed by the owner on the message thread.
    std::function<void(int, float)> onTrigger;

    int getNumCues() const noexcept { return numCues; }
    // Entry n, or 0 for an index outside the set (an empty cue gives -1).
    double getCuePoint(int n) const noexcept;
    // Ignored outside the set and for an unchanged value; -1 empties the cue.
    void setCuePoint(int n, double fraction);
    // Ignored outside the set and for a cue already empty.
    void clearCue(int n);
    // A press on cue n while the clip plays at position (fraction of the clip). True when it stored a new cue.
    bool selectCue(int n, double position, float velocity);
    // Cues at the four quarters, the other four empty.
    void resetToDefault();

    // True once after a change made off the message thread.
    bool takePendingChange() noexcept { return changePending.exchange(false); }

private:
    void announceChange();

    std::array<std::atomic<double>, numCues> cuePoints;
    std::atomic<bool> changePending { false };

    JUCE_DECLARE_NON_COPYABLE(CueControl)
};
