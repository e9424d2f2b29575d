#pragma once

#include "framework/shared/MySharedData.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

class SamplePlayer;

// The worker that turns a loop recording into a loop: it fades the material in at the place in the bar
// where the recording began and out before the overhang, adds the overhang (what was recorded past the
// last whole measure) onto the loop's start, trims the clip to whole measures and announces it.
//
// Threads: startCopy may run on any thread. On the message thread it starts the pass at once; elsewhere
// (the bar-grid stop runs on the audio thread, which starts no thread) the pass is pending until the
// owner's timer calls startIfPending. The pass edits the clip through the clip's change scope, so no
// block reads the clip meanwhile, and the owner plays nothing while isBusy().
class LoopRecordHelper : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    explicit LoopRecordHelper(SamplePlayer* owner);
    ~LoopRecordHelper() override;

    void startCopy(int loopLength);
    void startIfPending();
    // Message thread: ends a running pass and drops a pending one (the owner is being cleared or goes).
    void cancel();
    bool isBusy() const noexcept { return pending.load() || isThreadRunning(); }

    int getStartOffset() const noexcept { return startOffset.load(); }
    int getRecordEnd() const noexcept { return recordEnd.load(); }
    int getLoopLength() const noexcept { return loopLength.load(); }

    // The pass on a two-channel buffer: fades (with a measure of at least 32 samples), the overhang added
    // onto the start, then the buffer cut to loop samples. Every index is kept inside the buffer.
    static void foldLoop(juce::AudioBuffer<float>& audio, int measure, int startOffset, int recordEnd, int loop);

    void run() override;

private:
    SamplePlayer* owner;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::atomic<int> startOffset { 0 }, recordEnd { 0 }, loopLength { 0 };
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE(LoopRecordHelper)
};
