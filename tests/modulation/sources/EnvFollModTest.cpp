/*
 * Checks the envelope follower against hand-computed attack, hold and release times, the mapping
 * of decibels to 0..1, and the stored detection range. The input level is linear, is read in
 * decibels and is mapped through the range. The smoothed result stays in the state's phase, so
 * blocks run on one state continue each other.
 */
#include "modulation/sources/EnvFollMod.h"

#include "modulation/sources/ModSourceTestSupport.h"

#include <cmath>

using EnvFollModTest = ModSourceTest;

// 480 samples at 48000 Hz are exactly the 10 ms attack, after which a one-pole rise from 0 to 1
// has reached 1 - 1/e, about 0.632.
TEST_F(EnvFollModTest, AttackReachesOneMinusOneOverEAfterItsTime)
{
    setRate(48000.0f);
    EnvFollMod follower;
    follower.getAttackParam().setParamValue(10.0f);
    ASSERT_NEAR(follower.getAttackParam().getParamValue(), 10.0f, 1e-4f);
    auto state = makeState(1.0f); // 0 dB
    const auto out = run(follower, *state, 480);
    EXPECT_NEAR(out.back(), 1.0f - std::exp(-1.0f), 1e-3f);
    EXPECT_FLOAT_EQ(state->phase, out.back()) << "the level carries on in the state";
}

TEST_F(EnvFollModTest, LevelsMapThroughTheDetectionRange)
{
    EnvFollMod follower;
    follower.getAttackParam().setParamValue(0.1f);
    // -30 dB as a linear level, about 0.0316. It lies halfway in the default range of -60 to 0 dB,
    // hence 0.5 once the short attack has settled.
    auto state = makeState(std::pow(10.0f, -30.0f / 20.0f));
    const auto out = run(follower, *state, 4000);
    EXPECT_NEAR(out.back(), 0.5f, 1e-4f);

    struct Case
    {
        float db, min, max, mapped;
    };
    // The last two cases have a range of no width, which acts as a step: at -20 dB the result is
    // 1, just below it 0, with no division by zero.
    for (const auto& c :
         { Case { -30.0f, -60.0f, 0.0f, 0.5f }, Case { -100.0f, -60.0f, 0.0f, 0.0f }, Case { 6.0f, -60.0f, 0.0f, 1.0f },
           Case { -20.0f, -20.0f, -20.0f, 1.0f }, Case { -21.0f, -20.0f, -20.0f, 0.0f } })
        EXPECT_FLOAT_EQ(EnvFollMod::mapToRange(c.db, c.min, c.max), c.mapped) << c.db;

    // When the limits are given the wrong way round, the minimum is lowered to the maximum, so the
    // range collapses to -40..-40.
    follower.setDetectionRange(-10.0f, -40.0f);
    EXPECT_EQ(follower.getRangeMin(), -40.0f);
    EXPECT_EQ(follower.getRangeMax(), -40.0f);
}

TEST_F(EnvFollModTest, HoldKeepsThePeakForItsTimeThenReleases)
{
    setRate(48000.0f);
    EnvFollMod follower;
    follower.getAttackParam().setParamValue(0.1f);
    follower.getReleaseParam().setParamValue(1.0f);
    follower.getHoldParam().setParamValue(50.0f);
    ASSERT_NEAR(follower.getHoldParam().getParamValue(), 50.0f, 1e-3f);

    auto state = makeState(1.0f);
    const auto risen = run(follower, *state, 8000).back();
    ASSERT_GT(risen, 0.99999f);

    state->inputLevel = 0.0f;
    const auto out = run(follower, *state, 4000);
    // 50 ms at 48000 Hz are 2400 samples of hold. By sample 2450 the 1 ms release, 48 samples, has
    // run for about one time constant, leaving roughly 0.35.
    for (int i = 0; i < 2400; ++i)
        ASSERT_GE(out[(size_t) i], risen - 1e-6f) << i;
    EXPECT_LT(out[2450], 0.5f) << "released after the hold";

    // Silence and NaN read as -100 dB.
    state->inputSamples.add(std::nanf(""));
    EXPECT_TRUE(std::isfinite(run(follower, *state, 16).front()));
}

TEST_F(EnvFollModTest, SlopesTakeNoPartInTheOutput)
{
    EnvFollMod a, b;
    b.getAttackSlopeParam().setParamValue(-100.0f);
    b.getReleaseSlopeParam().setParamValue(100.0f);
    auto sa = makeState(0.3f), sb = makeState(0.3f);
    // Opposite slope extremes must give the very same samples, so the vectors are compared
    // exactly.
    EXPECT_EQ(run(a, *sa, 512), run(b, *sb, 512));
}

TEST_F(EnvFollModTest, SceneKeepsTheDetectionRange)
{
    EnvFollMod follower;
    follower.setDetectionRange(-48.0f, -6.0f);
    follower.getHoldParam().setParamValue(20.0f);
    juce::ValueTree scene("mod0");
    follower.saveScene(scene);

    EnvFollMod copy;
    copy.loadScene(scene);
    EXPECT_EQ(copy.getRangeMin(), -48.0f);
    EXPECT_EQ(copy.getRangeMax(), -6.0f);
    EXPECT_NEAR(copy.getHoldParam().getParamValue(), 20.0f, 1e-4f);

    // A record without the properties brings back the defaults of -60 and 0 dB; the range loaded
    // before must not survive.
    copy.loadScene(juce::ValueTree("mod0"));
    EXPECT_EQ(copy.getRangeMin(), -60.0f);
    EXPECT_EQ(copy.getRangeMax(), 0.0f);

    juce::ValueTree inverted("mod0");
    // Loading applies the same rule as the setter: -3 and -30 collapse to -30..-30.
    inverted.setProperty(EnvFollMod::rangeMinId, -3.0f, nullptr);
    inverted.setProperty(EnvFollMod::rangeMaxId, -30.0f, nullptr);
    copy.loadScene(inverted);
    EXPECT_EQ(copy.getRangeMin(), -30.0f);
    EXPECT_EQ(copy.getRangeMax(), -30.0f);
}
