/*
 * Checks how the crossfader sets each deck's gain and how the cut buttons take the crossfader over
 * for part of a block. The gain law is called directly with a table of cases. The button tests go
 * through CutButtonFixture: press() hands a button value over with its sample offset, run() has
 * the manager turn the values into a curve, and at() reads the curve of the block just run, so it
 * has to be read before the next run().
 */
#include "turntable/deck/CrossfadeGainLaw.h"
#include "turntable/deck/DeckFixture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CrossfadeGainLaw, CutsEachDeckPastTheOffsetOnTheFarSide)
{
    struct Case
    {
        int deck;
        float x, offset, curve, expected;
    };
    // Past the offset the gain is 10^(-5 * t^curve), with t the share of the far side already
    // crossed: at 0.8 with offset 0.6, t = 0.2 / 0.4 = 0.5, and at 0.9 it is 0.75. Deck 1 mirrors
    // x, so its 0.2 matches deck 0's 0.8.
    const float at08 = std::pow(10.0f, -5.0f * std::pow(0.5f, 4.5f));
    const float at09 = std::pow(10.0f, -5.0f * std::pow(0.75f, 4.5f));
    // At 0.0005 the formula alone would still give deck 1 about 1.07e-5, ten times the tolerance,
    // so the expected 0 asks for a real cut close to the end. An offset of 1.5 is out of the
    // crossfader's reach, and NAN has to come out as full gain.
    const Case cases[] = {
        { 0, 0.0f, 0.6f, 4.5f, 1.0f },    { 0, 0.3f, 0.6f, 4.5f, 1.0f }, { 0, 0.6f, 0.6f, 4.5f, 1.0f },
        { 0, 0.8f, 0.6f, 4.5f, at08 },    { 0, 0.9f, 0.6f, 4.5f, at09 }, { 0, 1.0f, 0.6f, 4.5f, 0.0f },
        { 1, 0.2f, 0.6f, 4.5f, at08 },    { 1, 0.1f, 0.6f, 4.5f, at09 }, { 1, 0.0f, 0.6f, 4.5f, 0.0f },
        { 1, 0.0005f, 0.6f, 4.5f, 0.0f }, { 1, 1.0f, 0.6f, 4.5f, 1.0f }, { 2, 0.0f, 0.6f, 4.5f, 0.0f },
        { 0, 0.99f, 1.0f, 4.5f, 1.0f },   { 0, 1.0f, 1.0f, 4.5f, 0.0f }, { 0, 1.0f, 1.5f, 4.5f, 1.0f },
        { 0, NAN, 0.6f, 4.5f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CrossfadeGainLaw::gain(c.deck, c.x, c.offset, c.curve), c.expected, 1.0e-6f)
            << "deck " << c.deck << " at " << c.x << ", offset " << c.offset;

    EXPECT_NEAR(at08, 0.601f, 0.001f);
    EXPECT_NEAR(20.0f * std::log10(at08), -4.42f, 0.01f);
    EXPECT_NEAR(at09, 0.0427f, 0.0001f);
}

namespace
{
struct CutButtonFixture : DeckFixture
{
    CutButtonFixture()
    {
        // The two blocks let the move to 0.3 finish, so that samples ahead of a press can be
        // compared exactly.
        manager.getCrossfade().setParamValue(0.3f);
        run(2);
    }

    void press(int button, double offset, bool down)
    {
        manager.getCutButton(button).updateValue(down ? 1.0f : 0.0f, true, offset);
    }

    float at(int i) const { return manager.getLastCrossfadeCurve()[i]; }

    // The crossfader moves to a new point over a 0.5 ms ramp: a point at offset p is reached from here on.
    int settled(int offset) const { return offset + static_cast<int>(std::floor(sampleRate * 0.0005)); }
};
} // namespace

TEST(TurntableManagerCutButtons, APressAndReleaseHoldTheTargetForExactlyTheHeldStretch)
{
    CutButtonFixture f;
    f.press(2, 100.0, true);
    f.press(2, 300.0, false);
    f.run();
    ASSERT_EQ(f.manager.getLastCrossfadeCurveLength(), f.blockSize);
    // Samples 100 to 123 and 300 to 323 belong to the ramps (0.5 ms is 24 samples at 48 kHz) and
    // stay unchecked.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(f.at(i), 0.3f) << i;
    for (int i = f.settled(100); i < 300; ++i)
        ASSERT_EQ(f.at(i), 1.0f) << i;
    for (int i = f.settled(300); i < f.blockSize; ++i)
        ASSERT_EQ(f.at(i), 0.3f) << i;
    EXPECT_FLOAT_EQ(f.manager.getCrossfade().getParamValue(), 0.3f);
    EXPECT_EQ(f.manager.getSavedCrossfade(), -1.0);
}

TEST(TurntableManagerCutButtons, AReleaseGoesToAButtonStillHeldThenRestoresTheSavedValue)
{
    CutButtonFixture f;
    f.press(0, 10.0, true);
    f.press(1, 50.0, true);
    f.press(1, 80.0, false);
    f.run();
    EXPECT_EQ(f.at(f.settled(10)), 0.0f);
    EXPECT_EQ(f.at(f.settled(50)), 0.5f);
    for (int i = f.settled(80); i < f.blockSize; ++i)
        ASSERT_EQ(f.at(i), 0.0f) << "button 0 is still held: " << i;
    // Button 1 was pressed while button 0 held the crossfader at 0; the saved value must still be
    // the one from before the first press, not that 0.
    EXPECT_FLOAT_EQ(static_cast<float>(f.manager.getSavedCrossfade()), 0.3f);

    // Released in a later block than its press: the value from before the first press comes back.
    f.press(0, 20.0, false);
    f.run();
    EXPECT_EQ(f.at(19), 0.0f);
    EXPECT_EQ(f.at(f.blockSize - 1), 0.3f);
    EXPECT_EQ(f.manager.getSavedCrossfade(), -1.0);
}

TEST(TurntableManagerCutButtons, APressWithoutReleaseHoldsToTheBlockEndAndBeyond)
{
    CutButtonFixture f;
    f.press(1, 200.0, true);
    f.run();
    EXPECT_EQ(f.at(f.blockSize - 1), 0.5f);
    // No new point arrives for this block, so the hold has to carry over from the last one, from
    // sample 0 on and without a ramp.
    f.run();
    for (int i = 0; i < f.blockSize; ++i)
        ASSERT_EQ(f.at(i), 0.5f) << i;

    // A press and release between two blocks (both at the block's start) leave no hold behind: here button
    // 1 is still held, then released.
    f.manager.getCutButton(0).setParamValue(1.0f);
    f.manager.getCutButton(0).setParamValue(0.0f);
    f.run();
    EXPECT_EQ(f.at(f.blockSize - 1), 0.5f);
    f.manager.getCutButton(1).setParamValue(0.0f);
    f.run();
    EXPECT_EQ(f.at(f.blockSize - 1), 0.3f);
    EXPECT_EQ(f.manager.getSavedCrossfade(), -1.0);

    // A release whose press never reached the audio thread leaves the crossfader alone.
    CutButtonFixture g;
    g.manager.getCutButton(2).getParam()->addRealTimePoint(0.0f, 40.0f);
    g.run();
    EXPECT_EQ(g.at(g.blockSize - 1), 0.3f);
}
