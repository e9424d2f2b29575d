/*
 * Checks the sequencer's chance rolls, step wrapping and scene storage directly, with no audio
 * running. Fixed seeds make the statistical and draw-count tests repeatable. Each roll wraps its
 * step number, compares one random draw with that step's probability, and moves the current step
 * only when it fires.
 */
#include "effects/glitch/ProbabilitySequencer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void setAll(ProbabilitySequencer& s, float p)
{
    for (int i = 0; i < ProbabilitySequencer::numSteps; ++i)
        s.setProbability(i, p);
}
} // namespace

TEST(ProbabilitySequencer, FiresAtTheStepsProbability)
{
    struct Case
    {
        float probability;
        double expectedShare, tolerance;
    };
    // The two ends must be exact, so their tolerance is zero. At 0.25 the standard deviation of
    // the share over 100000 rolls is about 0.0014, so 0.01 leaves ample room.
    for (const auto& c : { Case { 0.0f, 0.0, 0.0 }, Case { 1.0f, 1.0, 0.0 }, Case { 0.25f, 0.25, 0.01 } })
    {
        ProbabilitySequencer s;
        s.setSeed(1234);
        setAll(s, c.probability);
        constexpr int calls = 100000;
        int fired = 0;
        for (int i = 0; i < calls; ++i)
            fired += s.rollStep(i % 16) ? 1 : 0;
        EXPECT_NEAR((double) fired / calls, c.expectedShare, c.tolerance) << c.probability;
    }
}

TEST(ProbabilitySequencer, DrawsExactlyOneNumberPerDecisionWhateverTheProbability)
{
    // `never` keeps the all-zero pattern of a new sequencer.
    ProbabilitySequencer never, always;
    never.setSeed(77);
    always.setSeed(77);
    setAll(always, 1.0f);
    juce::Random reference(77);
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_FALSE(never.rollStep(i));
        EXPECT_TRUE(always.rollStep(i));
        reference.nextFloat();
    }
    // After 1000 rolls all three generators must stand at the same place; a draw skipped at
    // probability 0 or 1 would shift this next number.
    const float next = reference.nextFloat();
    EXPECT_EQ(never.getRandom().nextFloat(), next);
    EXPECT_EQ(always.getRandom().nextFloat(), next);
}

TEST(ProbabilitySequencer, StepNumbersWrapModuloSixteenAndNegativeOnesNeverFire)
{
    ProbabilitySequencer s;
    EXPECT_EQ(s.getCurrentStep(), -1);
    EXPECT_FALSE(s.rollStep(3)); // a new pattern is all zeros
    EXPECT_EQ(s.getCurrentStep(), -1);

    s.setProbability(0, 1.0f);
    EXPECT_TRUE(s.rollStep(16));
    EXPECT_EQ(s.getCurrentStep(), 0);

    setAll(s, 1.0f);
    EXPECT_TRUE(s.rollStep(31));
    EXPECT_EQ(s.getCurrentStep(), 15);
    EXPECT_FALSE(s.rollStep(-1));
    // Wrapped, -19 would land on step 13, which is set to 1 here, so false shows that the sign is
    // tested first.
    EXPECT_FALSE(s.rollStep(-16 - 3));
    EXPECT_EQ(s.getCurrentStep(), 15); // a step that does not fire keeps the last one
}

TEST(ProbabilitySequencer, SceneKeysRoundTripAsDoublesWithoutClamping)
{
    ProbabilitySequencer s;
    for (int i = 0; i < 16; ++i)
        s.setProbability(i, (float) i / 10.0f - 0.3f); // -0.3 .. 1.2: stored as given
    juce::ValueTree scene("Chance");
    s.saveScene(scene);
    ASSERT_EQ(scene.getNumProperties(), 16);
    EXPECT_TRUE(scene.getProperty("prob15").isDouble());
    // Widening a float to double is exact, so equality holds without a tolerance.
    EXPECT_EQ((double) scene.getProperty("prob15"), (double) (15.0f / 10.0f - 0.3f));

    ProbabilitySequencer loaded;
    loaded.loadScene(scene);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(loaded.getProbability(i), s.getProbability(i)) << i;

    // Missing keys are 0; only prob3 sets step 3.
    juce::ValueTree sparse("Chance");
    sparse.setProperty("prob3", 0.5, nullptr);
    // `loaded` still holds the previous pattern, so the zeros show that a load overwrites steps
    // without a key.
    loaded.loadScene(sparse);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(loaded.getProbability(i), i == 3 ? 0.5f : 0.0f) << i;

    // A damaged value never fires rather than always.
    juce::ValueTree damaged("Chance");
    damaged.setProperty("prob0", std::nan(""), nullptr);
    damaged.setProperty("prob1", HUGE_VAL, nullptr);
    loaded.loadScene(damaged);
    EXPECT_EQ(loaded.getProbability(0), 0.0f);
    EXPECT_EQ(loaded.getProbability(1), 0.0f);
}
