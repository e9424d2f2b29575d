/*
 * Checks how the player's record control is interpreted, by calling the functions that decide it
 * directly. The first test passes its own press times and the second its own measure positions, so
 * the limits are tested to the millisecond and the sample without waiting. The last follows one
 * player from empty through recording to stacking, each stage relying on the clip and state left
 * by the one before.
 */
#include "sampler/player/RecorderTestKit.h"

TEST_F(SamplerTest, ASecondLoopPressWithin299MsTogglesStackingAndNothingElse)
{
    struct Case
    {
        SamplePlayer::PlayMode mode;
        juce::uint32 gapMs;
        bool toggles;
    };
    const Case cases[] = { { SamplePlayer::Loop, 250, true },
                           { SamplePlayer::Loop, 299, true },
                           { SamplePlayer::Loop, 300, false },
                           { SamplePlayer::OneShot, 250, false } };
    const juce::uint32 first = 100000;
    for (const auto& c : cases)
    {
        load(steps(4096, { { 1, 0.5f } }));
        player.setPlayMode(c.mode);
        EXPECT_FALSE(player.takeDoublePress(1.0f, first));
        EXPECT_EQ(player.takeDoublePress(1.0f, first + c.gapMs), c.toggles) << c.gapMs;
        EXPECT_EQ(player.isStacking(), c.toggles) << c.gapMs;
        EXPECT_EQ(player.getParamValue(SamplePlayer::recordParam), c.toggles ? 1.0f : 0.0f);
        // A start queued by either press would take effect in this block, so the state is read
        // after it.
        render();
        EXPECT_EQ(player.getPlayState(), SamplePlayer::Idle) << "no start was queued";
        player.clear();
    }
}

TEST_F(RecorderTest, TheBarStopFallsInTheBlockWhoseWindowHoldsASixteenthPastTheStart)
{
    // Start offset 0, M = 88200: the stop is due at 5512.5; "Freq" 1 over 256 samples is the window.
    struct Case
    {
        int measurePosition;
        bool stops;
    };
    const float window = 1.0f * (float) block;
    // A block stops the recording when 5512.5 lies after position - 256 and not after position.
    // 5768 still qualifies, as its window begins at 5512; 5769 begins at 5513 and has passed the
    // point.
    for (const auto& c : { Case { 5512, false }, Case { 5513, true }, Case { 5768, true }, Case { 5769, false } })
    {
        startRecording(SamplePlayer::OneShot);
        feed(4 * block);
        ASSERT_EQ(player.getRecordStartOffset(), 0);
        // Switched to a loop so that the stop waits for the bar; outside loop mode it would be
        // immediate.
        player.setPlayMode(SamplePlayer::Loop);
        EXPECT_FALSE(player.checkRecordingStop(c.measurePosition, window)) << "no stop was asked for";
        player.triggerStopRecording();
        EXPECT_TRUE(player.isStopAtBar());
        EXPECT_EQ(player.getPlayState(), SamplePlayer::StopAtBar);
        EXPECT_EQ(player.checkRecordingStop(c.measurePosition, window), c.stops) << c.measurePosition;
        EXPECT_EQ(player.isRecording(), ! c.stops);
        // Ends the recording in the cases where the check did not, and the message loop then runs
        // before the clip is cleared.
        player.stopRecording();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2 * SamplePlayer::timerIntervalMs);
        player.clear();
    }
}

TEST_F(RecorderTest, PressesWhileRecordingEmptyOrStackingAreTheRecordersOwn)
{
    // Empty: a press records only when the player is armed.
    EXPECT_TRUE(player.takeRecordingPress());
    EXPECT_FALSE(player.isRecording());
    player.setArmToRecord(true);
    EXPECT_TRUE(player.takeRecordingPress());
    EXPECT_TRUE(player.isRecording());

    // Recording outside loop mode: the press stops at once.
    feed(4 * block);
    EXPECT_TRUE(player.takeRecordingPress());
    EXPECT_FALSE(player.isRecording());
    EXPECT_EQ(player.clipLength(), 4.0f * block);

    // Stacking: the press ends it; a plain loaded player leaves the press to playback.
    player.setStacking(true, true);
    EXPECT_TRUE(player.takeRecordingPress());
    EXPECT_FALSE(player.isStacking());
    EXPECT_FALSE(player.takeRecordingPress());
}
