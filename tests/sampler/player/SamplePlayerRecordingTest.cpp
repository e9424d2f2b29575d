#include "sampler/player/RecorderTestKit.h"

#include <cmath>

namespace
{
constexpr int sixteenth = RecorderTest::measure / 16;
constexpr int fade = RecorderTest::measure / 32;
} // namespace

TEST_F(RecorderTest, ALoopStoppedASixteenthPastTwoMeasuresFoldsItsOverhangWithFades)
{
    startRecording(SamplePlayer::Loop);
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Idle);
    const int recorded = 2 * measure + sixteenth;
    feed(recorded);
    // Measures begun, counted from the start offset a block before the bar.
    EXPECT_FLOAT_EQ(player.getParamValue(SamplePlayer::measureLengthBaseParam), 2.0f);
    EXPECT_EQ(player.getRecordStartOffset(), measure - player.getSharedData().getInternalBlockSize());

    player.stopRecording();
    EXPECT_FALSE(player.isRecording());
    ASSERT_TRUE(pumpUntil([&] {
        return ! player.isFinishingRecording() && player.getPlayMode() == SamplePlayer::Loop
               && player.clipLength() == 2.0 * measure;
    }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // the helper's change message
    EXPECT_FLOAT_EQ(player.getParamValue(SamplePlayer::measureLengthBaseParam), 2.0f);

    // The material as recorded, faded in from the start offset and out over the end, then folded.
    const int start = player.getRecordStartOffset();
    auto gain = [&](int i) {
        float g = 1.0f;
        if (i >= start && i < start + fade)
            g *= (float) (i - start) / (float) fade;
        if (i >= recorded - fade && i < recorded)
            g *= 1.0f - (float) (i - (recorded - fade)) / (float) fade;
        return g;
    };
    const auto& audio = clipAudio();
    ASSERT_EQ(audio.getNumSamples(), 2 * measure);
    int wrong = 0;
    for (int i = 0; i < 2 * measure; ++i)
    {
        float expected = gain(i) * ramp(i);
        if (i < sixteenth)
            expected += gain(i + 2 * measure) * ramp(i + 2 * measure);
        if (std::abs(audio.getSample(0, i) - expected) > 1.0e-6f
            || std::abs(audio.getSample(1, i) + expected) > 1.0e-6f)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(audio.getSample(0, 10), ramp(10) + ramp(10 + 2 * measure), 1.0e-6f);

    // The loop points hold the overhang's share of the loop, and the loop starts on the bar grid.
    EXPECT_FLOAT_EQ(player.getLoopPoint(0)->getParamValue(), (float) sixteenth / (2.0f * measure));
    EXPECT_FLOAT_EQ(player.getLoopPoint(1)->getParamValue(), (float) sixteenth / (2.0f * measure));
    render();
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Playing);
    EXPECT_FALSE(player.isStopAtBar());
}

TEST_F(RecorderTest, AStopOutsideLoopModeKeepsExactlyTheRecordedSamples)
{
    startRecording(SamplePlayer::OneShot);
    const int recorded = measure + measure / 2;
    feed(recorded);
    player.stopRecording();
    EXPECT_FALSE(player.isFinishingRecording());

    const auto& audio = clipAudio();
    ASSERT_EQ(audio.getNumSamples(), recorded);
    EXPECT_EQ(player.clipLength(), (float) recorded);
    int wrong = 0;
    for (int i = 0; i < recorded; ++i)
        wrong += audio.getSample(0, i) != ramp(i) || audio.getSample(1, i) != -ramp(i);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(player.getPlayMode(), SamplePlayer::OneShot);
}

TEST_F(RecorderTest, ASecondRecordingWritesFromTheStartOfItsOwnClip)
{
    startRecording(SamplePlayer::OneShot);
    feed(3 * measure);
    player.stopRecording();
    player.clear();
    ASSERT_FALSE(player.hasSamples());

    startRecording(SamplePlayer::OneShot);
    EXPECT_EQ(player.getRecordPosition(), 0.0f);
    feed(1000);
    player.stopRecording();
    ASSERT_EQ(clipAudio().getNumSamples(), 1000);
    EXPECT_EQ(clipAudio().getSample(0, 0), ramp(0));
    EXPECT_EQ(clipAudio().getSample(0, 999), ramp(999));
}

TEST_F(RecorderTest, ALoopShorterThanAMeasureKeepsItsLoopPointsAndFoldsNothing)
{
    player.getLoopPoint(0)->setParamValue(0.25f);
    player.getLoopPoint(1)->setParamValue(0.75f);
    startRecording(SamplePlayer::Loop);
    feed(measure / 2);
    player.stopRecording();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(4 * SamplePlayer::timerIntervalMs);

    EXPECT_FALSE(player.getRecordHelper().isBusy());
    EXPECT_FLOAT_EQ(player.getLoopPoint(0)->getParamValue(), 0.25f);
    EXPECT_FLOAT_EQ(player.getLoopPoint(1)->getParamValue(), 0.75f);
    // The clip is the measure it was given, holding what was recorded; the reserve is gone.
    EXPECT_EQ(clipAudio().getNumSamples(), measure);
    EXPECT_EQ(clipAudio().getSample(0, measure / 2 - 1), ramp(measure / 2 - 1));
    EXPECT_EQ(clipAudio().getSample(0, measure / 2), 0.0f);
}

TEST_F(RecorderTest, ARecordingThatFillsItsReserveStopsAndKeepsWhatItWrote)
{
    startRecording(SamplePlayer::OneShot);
    const int reserve = player.recordingReserve();
    ASSERT_EQ(reserve, (int) (60.0 * rate) + measure);
    feed(reserve + 10 * block);
    EXPECT_FALSE(player.isRecording());
    EXPECT_EQ(player.getParamValue(SamplePlayer::recordParam), 0.0f);

    ASSERT_TRUE(pumpUntil([&] { return ! player.isFinishingRecording(); }));
    const auto& audio = clipAudio();
    ASSERT_EQ(audio.getNumSamples(), reserve);
    EXPECT_EQ(audio.getSample(0, 0), ramp(0));
    EXPECT_EQ(audio.getSample(1, reserve - 1), -ramp(reserve - 1));
}

//==== Stacking =======================================================================================
namespace
{
struct StackCase
{
    float decay, tempo;
    int index;
    float expected; // clip sample after one block over a clip of 0.5, with input 0.25
};
} // namespace

TEST_F(SamplerTest, StackingBlendsTheInputIntoTheClipByTheDecayAndTheTempo)
{
    // The level rises 0.001 per written sample, so sample i is written at level (i + 1) / 1000. The clip
    // starts at 0 (so that loading adds no fade-in) and holds 0.5 from sample 1.
    const StackCase cases[] = {
        { 100.0f, 1.0f, 1, 0.5f + 0.002f * 0.25f },
        { 100.0f, 1.0f, 199, 0.5f + 0.2f * 0.25f },
        { 0.0f, 1.0f, 199, 0.8f * 0.5f + 0.2f * 0.25f },
        { 50.0f, 1.0f, 99, (1.0f - 0.5f * 0.1f) * 0.5f + 0.1f * 0.25f },
        { 100.0f, 2.0f, 511, 0.5f + 0.512f * 0.25f }, // two clip samples for each input sample
        { 100.0f, 2.0f, 512, 0.5f },                  // beyond the block's 512 clip samples
    };
    for (const auto& c : cases)
    {
        load(steps(4096, { { 1, 0.5f } }));
        player.getMidiParam(SamplePlayer::stackDecayParam)->setParamValue(c.decay);
        player.getMidiParam(SamplePlayer::tempoParam)->setParamValue(c.tempo);
        player.setStacking(true, true);
        ASSERT_TRUE(player.isStacking());
        const auto out = render(0.25f);
        EXPECT_NEAR(player.getClip().getBuffer().getSample(0, c.index), c.expected, 1.0e-4f)
            << c.decay << " " << c.tempo << " " << c.index;
        EXPECT_EQ(out.getMagnitude(0, block), 0.0f); // the input never reaches the output
        EXPECT_FLOAT_EQ(player.getRecordPosition(), c.tempo * block);
        player.setStacking(false, false);
        player.clear();
        render(); // an empty player lets its overdub level go
    }
}

TEST_F(SamplerTest, FullDecayFadesTheOldMaterialOutOverAThousandSamples)
{
    load(steps(4096, { { 1, 0.5f } }));
    player.setStacking(true, true);
    for (int i = 0; i < 8; ++i)
        render(0.25f);
    // The level is summed in steps of 0.001, which drifts by a few parts in ten thousand over a thousand.
    const auto& audio = player.getClip().getBuffer();
    EXPECT_NEAR(audio.getSample(0, 499), 0.5f * 0.5f + 0.5f * 0.25f, 1.0e-3f);
    EXPECT_NEAR(audio.getSample(1, 999), 0.25f, 1.0e-3f);
    EXPECT_NEAR(audio.getSample(0, 1500), 0.25f, 1.0e-6f);

    // Off, the level ramps down while the clip keeps what it has.
    player.setStacking(false, false);
    EXPECT_EQ(player.getParamValue(SamplePlayer::stackParam), 0.0f);
    render(0.25f);
    EXPECT_NEAR(player.getStackLevel(), 1.0f - 0.001f * block, 1.0e-3f);
    EXPECT_NEAR(audio.getSample(0, 2048 + 10), 0.5f + 0.25f * (1.0f - 0.011f), 1.0e-3f);
}

TEST_F(RecorderTest, AStackPressDuringARecordingStacksWhenItStopsAndTheLastPressWins)
{
    for (bool laterOff : { false, true })
    {
        startRecording(SamplePlayer::OneShot);
        feed(4 * block);
        player.setStacking(true, true);
        if (laterOff)
            player.setStacking(false, true);
        EXPECT_FALSE(player.isStacking());
        feed(block);
        player.stopRecording();
        EXPECT_EQ(player.isStacking(), ! laterOff) << laterOff;
        if (! laterOff)
        {
            EXPECT_EQ(player.getParamValue(SamplePlayer::stackParam), 1.0f);
        }
        player.clear();
    }
}

TEST_F(SamplerTest, StackingOnAnEmptyPlayerGivesItOneSilentMeasure)
{
    player.setStacking(true, true);
    EXPECT_EQ(player.clipLength(), (float) RecorderTest::measure);
    EXPECT_TRUE(player.isStacking());
    EXPECT_TRUE(player.isLoopOn());
    EXPECT_EQ(player.getParamValue(SamplePlayer::recordParam), 1.0f);
}
