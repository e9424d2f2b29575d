// The presses of "Launch" and "Play" at their sample offsets, the long press and the loop roll.
#include "sampler/player/SamplerTestKit.h"

#include "support/Signals.h"

#include <thread>

namespace
{
// The time the player sees. It stands still until a case moves it, so hold times are exact and do
// not depend on how fast the test runs.
juce::uint32 fakeNow = 0;
juce::uint32 fakeClock() { return fakeNow; }

// Sets up a player whose presses can be placed at chosen sample offsets and whose clock the test
// controls. Cases queue points on the parameters, let buildPlayRealTime turn them into play
// points, and look at those before a render uses them up.
struct PressTest : SamplerTest
{
    PressTest()
    {
        // Off the bar line, so that a loop switched on waits.
        head.timeInSamples = 10000;
        player.getSharedPlayHead().updateFromDAW(&head);
        render(); // this thread is the player's audio thread: what the steps queue stays in its list
        player.setMillisecondClock(&fakeClock);
        fakeNow = juce::Time::getMillisecondCounter();
    }

    // The value object beneath the parameter, which holds the queue of timed presses and the time
    // of the last change.
    ParameterValueObject& launch() { return *player.getMidiParam(SamplePlayer::launchParam)->getParam(); }

    // Forgets the presses that setting up a case made.
    void drain()
    {
        // Sized to the queue's maximum, so one call per parameter takes whatever is waiting. The
        // cue buttons are not drained.
        std::array<RealTimeCurve, ParameterValueObject::maxRealTimePoints> unused;
        for (int i : { (int) SamplePlayer::launchParam, (int) SamplePlayer::playParam })
            player.getMidiParam(i)->getParam()->takeRealTimePoints(unused.data(), (int) unused.size());
    }

    // The points one block's presses queue, read before the renderer takes them.
    std::vector<PlayPoint> pointsFor(std::initializer_list<std::pair<float, float>> presses)
    {
        // Goes straight to the queue instead of through setParamValue, because the case needs to
        // choose the offset itself.
        for (auto [value, offset] : presses)
            launch().addRealTimePoint(value, offset);
        player.buildPlayRealTime(block);
        // A copy, since the render that follows empties the player's own list.
        std::vector<PlayPoint> points(player.getQueuedPoints().begin(), player.getQueuedPoints().end());
        render();
        return points;
    }
};
} // namespace

TEST_F(PressTest, PressesQueueStartsAtCueOneAndStopsOnlyWhereTheModeSaysSo)
{
    // One press and the play points it should give. The points list position, offset, gain and
    // whether they are a stop; a stop has position and gain zero.
    struct Case
    {
        const char* name;
        SamplePlayer::PlayMode mode;
        float cueOne; // of a 4000-sample clip; -1 empty
        bool playing; // started before the press
        int length;   // samples of the clip; 0 empty
        float value, offset;
        std::vector<PlayPoint> expected;
    };
    // 61 seconds, so the clip is over the sixty-second limit that makes it a track.
    const int track = (int) (61.0 * rate);
    // A negative offset means the press came before this block. Cue one at 0.25 of 4000 samples is
    // 1000, so a press 128 samples late starts at 1128 with offset 0, as if it had been on time.
    // With an empty cue the start counts from 0 and gives 128. A press inside the block keeps its
    // offset and the cue position unshifted. A late release has nothing to catch up, so its offset
    // of -20 just becomes 0.
    const Case cases[] = {
        { "late press", SamplePlayer::OneShot, 0.25f, false, 4000, 0.7f, -128.0f, { { 1128.0f, 0.0f, 0.7f, false } } },
        { "empty cue one",
          SamplePlayer::OneShot,
          -1.0f,
          false,
          4000,
          1.0f,
          -128.0f,
          { { 128.0f, 0.0f, 1.0f, false } } },
        { "press in the block",
          SamplePlayer::Gated,
          0.25f,
          false,
          4000,
          1.0f,
          100.0f,
          { { 1000.0f, 100.0f, 1.0f, false } } },
        { "one-shot release", SamplePlayer::OneShot, 0.25f, true, 4000, 0.0f, 50.0f, {} },
        { "gated release", SamplePlayer::Gated, 0.25f, true, 4000, 0.0f, 50.0f, { { 0.0f, 50.0f, 0.0f, true } } },
        { "gated late release", SamplePlayer::Gated, 0.25f, true, 4000, 0.0f, -20.0f, { { 0.0f, 0.0f, 0.0f, true } } },
        { "playing track", SamplePlayer::Track, 0.25f, true, track, 1.0f, 300.0f, { { 0.0f, 300.0f, 0.0f, true } } },
        { "stopped track", SamplePlayer::Track, -1.0f, false, track, 1.0f, 300.0f, { { 0.0f, 300.0f, 1.0f, false } } },
        { "empty sampler", SamplePlayer::OneShot, 0.25f, false, 0, 1.0f, 0.0f, {} },
        { "loop only switches", SamplePlayer::Loop, 0.25f, false, 4000, 1.0f, 0.0f, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (player.isPlaying())
        {
            // The stop needs a rendered block to take effect before the next case is set up.
            player.stop(0);
            render();
        }
        player.clear();
        if (c.length > 0)
            load(steps(c.length, { { 0, 0.5f } }));
        // Cue and mode are set after the clear and the load, so nothing those two do to them can
        // reach the case.
        player.getCues().setCuePoint(0, c.cueOne);
        player.setPlayMode(c.mode);
        if (c.playing)
        {
            player.play(0, 1.0f, false);
            render();
            ASSERT_TRUE(player.isPlaying());
        }
        fakeNow += 1000; // never a double press
        // Setting up may have queued presses of its own; without this they would add points to the
        // ones counted below.
        drain();

        const auto points = pointsFor({ { c.value, c.offset } });
        // Ends the test on a wrong count, which keeps the loop below from reading past the
        // expected list.
        ASSERT_EQ(points.size(), c.expected.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_EQ(points[i].isStop, c.expected[i].isStop);
            EXPECT_FLOAT_EQ(points[i].position, c.expected[i].position);
            EXPECT_FLOAT_EQ(points[i].offset, c.expected[i].offset);
            EXPECT_FLOAT_EQ(points[i].gain, c.expected[i].gain);
        }
        EXPECT_EQ(launch().getNumRealTimePoints(), 0) << "the presses are taken";
    }
    // A loop's press only switches it on; it starts on the bar grid.
    EXPECT_TRUE(player.isLoopOn());
    // This and the check before it read the state left by the table's last row, so the loop case
    // has to stay last. The transport sits off the bar line, which is why the loop is on but not
    // yet entered.
    EXPECT_FALSE(player.isLoopEntered());
}

// Presses are handled parameter by parameter, not sorted by offset. Play at 200 therefore comes
// out ahead of Launch at 40.
TEST_F(PressTest, PlayAndLaunchInOneBlockActInThatOrderAndCueListsAreEmptied)
{
    load(steps(4000, { { 0, 0.5f } }));
    player.getCues().setCuePoint(0, 0.0f);
    auto& play = *player.getMidiParam(SamplePlayer::playParam)->getParam();
    auto& cue = *player.getMidiParam(SamplePlayer::firstCueParam + 2)->getParam();
    play.addRealTimePoint(1.0f, 200.0f);
    cue.addRealTimePoint(1.0f, 10.0f);
    const auto points = pointsFor({ { 0.5f, 40.0f } });
    // Two points for three presses: the cue press adds none here, though its list must still be
    // emptied or the press would linger into a later block.
    ASSERT_EQ(points.size(), 2u);
    // Launch is handled last although its offset is the earlier one, so its 0.5 also decides the
    // velocity checked at the end.
    EXPECT_FLOAT_EQ(points[0].offset, 200.0f);
    EXPECT_FLOAT_EQ(points[1].offset, 40.0f);
    EXPECT_FLOAT_EQ(points[1].gain, 0.5f);
    EXPECT_EQ(play.getNumRealTimePoints(), 0);
    EXPECT_EQ(cue.getNumRealTimePoints(), 0);
    // The last press of the block gives the velocity.
    EXPECT_NEAR(player.getVelocityGain(), SamplePlayer::velocityCurve(0.5f), 1e-6f);
}

TEST_F(PressTest, HoldingALoopsLaunchForTwoSecondsClearsItOrOnlyLetsGoWhileItLoads)
{
    load(steps(4000, { { 0, 0.5f } }));
    player.setPlayMode(SamplePlayer::Loop);
    auto& launchParam = *player.getMidiParam(SamplePlayer::launchParam);
    launchParam.setParamValue(1.0f);
    // Hold times are measured from the parameter's own change stamp, so the fake clock is set
    // relative to it.
    const auto pressedAt = launch().getLastChangeTime();

    // The hold acts within a window. 2000 is still too short, as the limit must be passed, and
    // 2500 is already too late, so neither clears the clip.
    for (juce::uint32 held : { 1900u, 2000u, 2500u })
    {
        fakeNow = pressedAt + held;
        render();
        EXPECT_TRUE(player.hasSamples()) << held;
    }
    // One millisecond past the limit and well before 2500, so the clip goes and the button is let
    // go with it.
    fakeNow = pressedAt + 2001;
    render();
    EXPECT_FALSE(player.hasSamples());
    EXPECT_EQ(launchParam.getParamValue(), 0.0f);

    // While the clip's loader runs (held up on the clip's lock here), the press is only let go.
    const auto file = folders.getRoot().getChildFile("short.wav");
    {
        juce::AudioBuffer<float> audio(2, 4410);
        Signals::sine(audio, 440.0, rate, 0.25f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, 2, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    launchParam.setParamValue(1.0f);
    {
        // The loader cannot finish while this lock is held, so the player is certain to be loading
        // when the press is examined.
        const juce::ScopedLock held(player.getClip().getLock());
        player.getClip().loadFileToClip(file, false);
        // 2200 lies inside the window that cleared the clip above; loading is what makes the
        // outcome differ.
        fakeNow = launch().getLastChangeTime() + 2200;
        // Runs just the step that handles presses, without rendering a block.
        player.buildPlayRealTime(block);
        EXPECT_EQ(launchParam.getParamValue(), 0.0f);
        EXPECT_FALSE(player.isClearRequested());
    }
    // Has to come after the braces: with the lock still held the loader could not finish and the
    // wait would run out.
    ASSERT_TRUE(player.getClip().waitForThreadToExit(5000));
    EXPECT_TRUE(player.getClip().getFile() == file);
}

TEST_F(SamplerTest, TheLoopRollJumpsBackEverySliceLengthOfBlockTimeAtTheExactSample)
{
    // A 4-second clip is 120 bpm: a quarter bar is 24000 samples at 48 kHz.
    constexpr double rollRate = 48000.0;
    // The new rate has to reach the shared data, the play head, the player and the clip. If one
    // kept 44.1 kHz, the sample counts below would not hold.
    player.getSharedData().setInternalSampleRate((float) rollRate);
    head.sampleRate = rollRate;
    player.getSharedPlayHead().updateFromDAW(&head);
    player.prepareToPlay(rollRate, block);
    juce::AudioBuffer<float> clip(2, (int) (4.0 * rollRate));
    Signals::sine(clip, 300.0, rollRate, 0.25f);
    player.getClip().setSampleRate((float) rollRate);
    player.getClip().setBuffer(clip);
    ASSERT_FLOAT_EQ(player.getBPM(), 120.0f);

    player.play(5000, 1.0f, false);
    render();
    player.getMidiParam(SamplePlayer::sliceTriggerParam)->setParamValue(1.0f);
    const double start = player.getPlayPosition(); // where the roll begins
    // At 120 bpm a bar of four beats lasts two seconds, or 96000 samples. The default slice length
    // of 0.25 makes that 24000.
    constexpr double length = 24000.0;
    int jumps = 0;
    for (int b = 1; b <= 400; ++b)
    {
        const double before = player.getPlayPosition();
        render();
        // Block 94 ends at 24064 elapsed samples, so the position is start + 64. Block 375 ends at
        // exactly 96000, four whole slices; taking one off before the remainder and adding it back
        // gives start + 24000 there instead of start.
        const double elapsed = (double) b * block;
        // A jump due exactly at a block's end is the next block's first sample.
        EXPECT_DOUBLE_EQ(player.getPlayPosition(), start + std::fmod(elapsed - 1.0, length) + 1.0) << b;
        jumps += (double) player.getPlayPosition() < before ? 1 : 0;
    }
    // 400 blocks are 102400 samples, or 4.27 slices, so the position falls back four times, at
    // blocks 94, 188, 282 and 376.
    EXPECT_EQ(jumps, (int) (400.0 * block / length));

    // Off, the roll lets the clip run on.
    player.getMidiParam(SamplePlayer::sliceTriggerParam)->setParamValue(0.0f);
    const double before = player.getPlayPosition();
    // 100 blocks are 25600 samples, longer than one slice, so a roll that was still on would show
    // up as a jump.
    renderBlocks(100);
    EXPECT_DOUBLE_EQ(player.getPlayPosition(), before + 100.0 * block);
}

TEST_F(SamplerTest, LaunchPressesFromTheMessageThreadWhileRenderingAreSafe)
{
    load(steps(20000, { { 0, 0.5f } }));
    auto* launch = player.getMidiParam(SamplePlayer::launchParam);
    auto* play = player.getMidiParam(SamplePlayer::playParam);
    std::atomic<bool> done { false };
    // This thread plays the audio thread and renders without pause while the test thread changes
    // the same parameters.
    std::thread audio([&] {
        while (! done.load())
            render();
    });
    for (int i = 0; i < 2000; ++i)
    {
        // The two buttons run on different cycles, so presses and releases of both meet in
        // changing combinations.
        launch->setParamValue(i % 2 == 0 ? 1.0f : 0.0f);
        play->setParamValue(i % 3 == 0 ? 1.0f : 0.0f);
        // Now and then the message loop gets a turn, so the player's message-thread work also runs
        // against the renderer.
        if (i % 100 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    done = true;
    audio.join();
    // Takes whatever was queued after the audio thread's last block. It follows the join so that
    // two threads never render at once.
    render();
    // The last step sets both buttons to zero. The player is a one-shot by default, and there
    // letting go of Launch does not stop the clip.
    EXPECT_TRUE(player.isPlaying());
}
