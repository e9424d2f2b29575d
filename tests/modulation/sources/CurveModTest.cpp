/*
 * Runs the curve source block by block as a free loop, in step with the host and as a one-shot,
 * then checks lock contention and scene storage. The playing position lives in the ModState, so
 * consecutive blocks must be given the same state, and a fresh state starts again at the
 * beginning. At 44100 Hz, 120 bpm and four beats, one bar is 88200 samples, the figure behind the
 * sample indices used here.
 */
#include "modulation/sources/CurveMod.h"

#include "modulation/sources/ModSourceTestSupport.h"

#include <thread>

namespace
{
// Cuts the total into blocks and joins the outputs; the last block is shortened to fit. 89200
// samples in blocks of 512 make 174 full blocks and one of 112.
std::vector<float> runBlocks(AutoMod& source, AutoMod::ModState& state, int total, int block)
{
    std::vector<float> all;
    for (int done = 0; done < total; done += block)
    {
        const auto out = ModSourceTest::run(source, state, juce::jmin(block, total - done));
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}
} // namespace

class CurveModTest : public ModSourceTest
{
protected:
    // Loop mode 0 selects the single run. The length is read back because it passes through the
    // parameter's mapping. A failed ASSERT leaves only this helper, not the calling test.
    void oneShot(CurveMod& c, float lengthBars)
    {
        c.getLoopModeParam().updateValue(0.0f, true, 0.0);
        c.getLengthParam().setParamValue(lengthBars);
        ASSERT_NEAR(c.getLengthParam().getParamValue(), lengthBars, 1e-4f);
    }
};

TEST_F(CurveModTest, LoopRisesOverOneBarAndRestarts)
{
    CurveMod source;
    auto state = makeState();
    const auto out = runBlocks(source, *state, 88200 + 1000, 512);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_NEAR(out[44100], 0.0f, 1e-4f);
    EXPECT_NEAR(out[88199], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(out[88200], -1.0f) << "restarts after 2 s of samples";
    // The strict rise is checked up to 88199 only, since the restart at 88200 drops back to -1.
    for (size_t i = 1; i < 88200; ++i)
        ASSERT_GT(out[i], out[i - 1]) << i;

    source.getRangeParam().updateValue(0.0f, true, 0.0);
    // A new state, so the position starts at 0 again. With the range off, -1..1 becomes 0..1, and
    // sample 4410 of 88200 gives 0.05.
    auto unipolar = makeState();
    const auto half = run(source, *unipolar, 8192);
    EXPECT_FLOAT_EQ(half[0], 0.0f);
    EXPECT_NEAR(half[4410], 0.05f, 1e-5f);
}

TEST_F(CurveModTest, SyncedLoopHoldsTheSongPositionForTheBlock)
{
    CurveMod source;
    source.getSyncParam().updateValue(1.0f, true, 0.0);
    // Six quarter notes are one and a half passes, so the position is 0.5 and the output halfway
    // between -1 and 1, which is 0.
    setTransport(120.0, 3, 6.0); // a pass is four quarter notes whatever the bar
    auto state = makeState();
    const auto out = run(source, *state, 256);
    for (float v : out)
        ASSERT_NEAR(v, 0.0f, 1e-5f);
    EXPECT_NEAR(state->position, 0.5f, 1e-6f);
    // The position comes from the host, so the free-running counter does not move.
    EXPECT_EQ(state->sampleCounter, 0u);
}

TEST_F(CurveModTest, OneShotRunsItsLengthHoldsAndReArmsOnlyBelowTheTrigger)
{
    CurveMod source;
    oneShot(source, 0.5f); // 2 beats at 120 bpm: 1000 ms
    source.getRangeParam().updateValue(0.0f, true, 0.0);

    auto state = makeState(0.2f);
    EXPECT_TRUE(run(source, *state, 512).empty()) << "idle below the trigger";

    state->inputLevel = 0.9f;
    // The run takes 44100 samples; the 2048 after it show the end value being held.
    const auto out = runBlocks(source, *state, 44100 + 2048, 1024);
    EXPECT_NEAR(out[22050], 0.5f, 1e-4f);
    EXPECT_NEAR(out[44099], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(out.back(), 1.0f);
    EXPECT_EQ(state->stage, CurveMod::finished);
    EXPECT_FALSE(state->playing);
    EXPECT_NEAR(source.getCurrentPercentage(state), 1.0f, 1e-6f);

    // Still above the trigger: no new run.
    EXPECT_FLOAT_EQ(run(source, *state, 512).front(), 1.0f);
    EXPECT_EQ(state->stage, CurveMod::finished);

    state->inputLevel = 0.5f; // at the trigger: re-armed, end value still held this block
    EXPECT_FLOAT_EQ(run(source, *state, 512).front(), 1.0f);
    EXPECT_EQ(state->stage, CurveMod::idle);

    // The block at the trigger level re-armed the source, so rising above it now starts a new run
    // from 0.
    state->inputLevel = 0.8f;
    const auto again = run(source, *state, 512);
    EXPECT_FLOAT_EQ(again.front(), 0.0f);
    EXPECT_EQ(state->stage, CurveMod::running);
}

TEST_F(CurveModTest, LengthBelowOneSixtyFourthCountsAsOneSixtyFourth)
{
    CurveMod source;
    // Widened so that the parameter accepts 0; the minimum then has to come from the source
    // itself.
    source.getLengthParam().setRange(0.0f, 8.0f);
    source.getLengthParam().setParamValue(0.0f);
    auto state = makeState();
    const auto out = run(source, *state, 4096);
    // 1/64 bar at 120 bpm in 4/4 is 1378.125 samples at 44100.
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    // Sample 1379 lies 0.875 samples into the second pass: 0.875 / 1378.125 * 2 is about 0.0013
    // above -1, within the tolerance.
    EXPECT_NEAR(out[1379], -1.0f, 2e-3f);
}

TEST_F(CurveModTest, TriggerWhileLoopingOnlyChangesTheCurrentState)
{
    CurveMod source;
    auto state = makeState();
    state->position = 0.3f;
    source.trigger(state, true);
    EXPECT_EQ(source.getCurrentState(), state);
    EXPECT_EQ(state->stage, 0);
    EXPECT_EQ(state->position, 0.3f);
}

TEST_F(CurveModTest, ABusyCurveHoldsTheLastValueWithoutWaiting)
{
    CurveMod source;
    auto state = makeState();
    const float last = run(source, *state, 1000).back();

    std::atomic<bool> held { false }, release { false };
    std::thread editor([&] {
        const juce::ScopedLock sl(source.getCurve().getLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    // Without this wait the block could run before the other thread has the lock, and the test
    // would prove nothing.
    while (! held)
        std::this_thread::yield();
    // Release is set only after this call returns, so a source that waited for the lock would hang
    // the test here.
    const auto out = run(source, *state, 512);
    release = true;
    editor.join();
    for (float v : out)
        ASSERT_EQ(v, last);
}

TEST_F(CurveModTest, SceneRoundTrip)
{
    CurveMod source;
    oneShot(source, 2.0f);
    source.setTriggerLevel(0.25f);
    {
        const juce::ScopedLock sl(source.getCurve().getLock());
        source.getCurve().getNodes().add(new Curve::ControlNode(0.5f, 0.9f));
    }
    source.getCurve().refreshCurve(0.0f, 1.0f);

    juce::ValueTree scene("mod0");
    source.saveScene(scene);
    CurveMod copy;
    copy.loadScene(scene);
    EXPECT_NEAR(copy.getLengthParam().getParamValue(), 2.0f, 1e-4f);
    EXPECT_EQ(copy.getLoopModeParam().getValue(), 0.0f);
    EXPECT_EQ(copy.getTriggerLevel(), 0.25f);
    // The node added in the middle plus the two that a new curve starts with.
    EXPECT_EQ(copy.getCurve().getNumNodes(), 3);
    EXPECT_NEAR(copy.getCurve().getValueAt(0.5f, false), 0.9f, 1e-6f);
}
