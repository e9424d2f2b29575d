/*
 * Sets the player's parameters, or sends their listeners a value, as a learnt MIDI control would,
 * and checks what the player does. The early tests do this on the test's own thread and read the
 * effect straight back, apart from a stop, which needs one more block. The last two press from a
 * std::thread that feeds blocks as the audio thread, with allocations counted around the press.
 * There the press leaves only a request, and the message loop must run after the join before the
 * clip is cleared or sized.
 */
#include "sampler/player/RecorderTestKit.h"

#include "support/AllocationCounter.h"

#include <thread>

namespace
{
// Counts what a parameter reports to its listeners, as a host's wrapper would hear it.
struct ReportCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++reports; }
    void parameterGestureChanged(int, bool) override {}
    int reports = 0;
};
} // namespace

TEST_F(SamplerTest, AClearCueButtonEmptiesItsCueOnlyAtFullValue)
{
    auto& button = *player.getMidiParam(SamplePlayer::firstClearCueParam + 2);
    // Only the listeners get this 0.5; the stored value is not set. The cue must keep its 0.25.
    button.sendValueChangedMessageToListeners(0.5f); // a button's own value snaps to 0 or 1
    EXPECT_FLOAT_EQ(player.getCues().getCuePoint(2), 0.25f);
    button.setParamValue(1.0f);
    // -1 marks an emptied cue. Its neighbour keeps 0.375, so the offset of 2 from the first clear
    // button picks cue 2 alone.
    EXPECT_EQ(player.getCues().getCuePoint(2), -1.0f);
    EXPECT_FLOAT_EQ(player.getCues().getCuePoint(3), 0.375f);
}

TEST_F(SamplerTest, RecordStartsARecordingWhenEmptyAndStacksWhenLoaded)
{
    auto& record = *player.getMidiParam(SamplePlayer::recordParam);
    record.setParamValue(1.0f);
    EXPECT_TRUE(player.isRecording());
    EXPECT_GT(player.clipLength(), 0.0f);

    // Pressed again it stops; outside loop mode at once.
    render(0.5f);
    record.setParamValue(0.0f);
    EXPECT_FALSE(player.isRecording());
    // One block was rendered between the two presses, so the clip is cut to exactly that length.
    EXPECT_EQ(player.clipLength(), (float) block);

    player.clear();
    load(steps(4096, { { 0, 0.5f } }));
    ReportCounter stackReports;
    auto& stack = *player.getMidiParam(SamplePlayer::stackParam);
    stack.addListener(&stackReports);
    record.setParamValue(1.0f);
    EXPECT_FALSE(player.isRecording());
    EXPECT_TRUE(player.isStacking());
    EXPECT_EQ(stack.getParamValue(), 1.0f);
    // The stack button reads 1 although its listeners heard nothing: the record press sets it
    // without a report.
    EXPECT_EQ(stackReports.reports, 0);
    // The counter is a local, so it must leave the listener list before it is destroyed.
    stack.removeListener(&stackReports);
}

TEST_F(SamplerTest, StopAndStackButtonsReachThePlayer)
{
    load(steps(4096, { { 0, 0.5f } }));
    player.getMidiParam(SamplePlayer::stackParam)->setParamValue(1.0f);
    EXPECT_TRUE(player.isStacking());
    player.play(0, 1.0f, false);
    render();
    ASSERT_TRUE(player.isPlaying());
    player.getMidiParam(SamplePlayer::stopParam)->setParamValue(1.0f);
    EXPECT_FALSE(player.isStacking());
    // Stacking ends with the press itself, but the play state reads Stopped only after another
    // block has been rendered.
    render();
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Stopped);
}

TEST_F(SamplerTest, SyncLockDisablesTempoAndPitchOnlyForLoopsAndTracks)
{
    const int locked[] = { SamplePlayer::tempoParam, SamplePlayer::pitchSemisParam, SamplePlayer::speedParam };
    auto& syncLock = *player.getMidiParam(SamplePlayer::syncLockParam);

    load(steps((int) (10.0 * rate), { { 0, 0.5f } }));
    // Going through 0 first makes the 1 a real change, whatever value the lock started with.
    syncLock.setParamValue(0.0f);
    syncLock.setParamValue(1.0f);
    for (int i : locked)
        EXPECT_TRUE(player.getMidiParam(i)->isEnabled()) << i;

    player.setPlayMode(SamplePlayer::Loop);
    syncLock.setParamValue(0.0f);
    for (int i : locked)
        EXPECT_TRUE(player.getMidiParam(i)->isEnabled()) << i;
    syncLock.setParamValue(1.0f);
    for (int i : locked)
        EXPECT_FALSE(player.getMidiParam(i)->isEnabled()) << i;
}

TEST_F(SamplerTest, RefreshStateLeavesTheControlsAloneWithoutSyncLock)
{
    player.setPlayMode(SamplePlayer::Loop);
    player.getMidiParam(SamplePlayer::syncLockParam)->setParamValue(0.0f);
    player.refreshState();
    EXPECT_TRUE(player.getMidiParam(SamplePlayer::tempoParam)->isEnabled());
    player.getMidiParam(SamplePlayer::syncLockParam)->setParamValue(1.0f);
    EXPECT_FALSE(player.getMidiParam(SamplePlayer::tempoParam)->isEnabled());
}

TEST_F(RecorderTest, ClearOnTheAudioThreadIsOnlyRequestedAndDoneAtTheNextMessageTurn)
{
    load(steps(4096, { { 0, 0.5f } }));
    player.play(0, 1.0f, false);
    render();

    // Starts at 1 so that the check for 0 fails if the thread never stores its count.
    size_t allocations = 1;
    double worstBlockMs = 0.0;
    auto& clearButton = *player.getMidiParam(SamplePlayer::clearParam);
    std::thread audio([&] {
        feed(5 * block); // this thread is now the player's audio thread
        AllocationCounter::Scope counting;
        // What the parameter tells its listeners when a learnt MIDI press sets it.
        clearButton.sendValueChangedMessageToListeners(1.0f);
        for (int i = 0; i < 20; ++i)
        {
            const double from = juce::Time::getMillisecondCounterHiRes();
            feed(block);
            worstBlockMs = std::max(worstBlockMs, juce::Time::getMillisecondCounterHiRes() - from);
        }
        allocations = counting.count();
    });
    // The join makes the thread's plain locals readable here; nothing else synchronises them.
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(player.isClearRequested());
    EXPECT_TRUE(player.hasSamples());
    // The time is reported without a limit, so a slow machine cannot fail the test.
    RecordProperty("worstBlockMs", std::to_string(worstBlockMs));
    std::cout << "worst block after an audio-thread clear: " << worstBlockMs << " ms\n";

    juce::MessageManager::getInstance()->runDispatchLoopUntil(3 * SamplePlayer::timerIntervalMs);
    EXPECT_FALSE(player.hasSamples());
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Idle);
}

TEST_F(RecorderTest, RecordOnTheAudioThreadBeginsAtTheFirstBlockAfterTheClipIsSized)
{
    player.setPlayMode(SamplePlayer::Loop);
    size_t allocations = 1;
    std::thread audio([&] {
        feed(block);
        AllocationCounter::Scope counting;
        // What a learnt MIDI press does: the value, then the listeners.
        auto& record = *player.getMidiParam(SamplePlayer::recordParam);
        record.updateValue(1.0f, false, 0.0);
        record.sendValueChangedMessageToListeners(1.0f);
        feed(4 * block);
        allocations = counting.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_FALSE(player.isRecording());
    EXPECT_FALSE(player.hasSamples());

    // Sizing the clip needs the message thread. Even then recording waits: the button reads 1, but
    // the player is not recording until a block arrives.
    ASSERT_TRUE(pumpUntil([&] { return player.hasSamples(); }));
    EXPECT_FALSE(player.isRecording());
    EXPECT_EQ(player.getParamValue(SamplePlayer::recordParam), 1.0f);
    std::thread second([&] {
        // Restarts the input at ramp(0), so the first clip sample shows whether this block was
        // written from its beginning.
        fed = 0;
        feed(block);
    });
    second.join();
    EXPECT_TRUE(player.isRecording());
    EXPECT_EQ(player.getRecordPosition(), (float) block);
    EXPECT_EQ(player.getClip().getBuffer().getSample(0, 0), ramp(0));
}
