#include "effects/modulation/ActiveBleps.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Stand-in kernels whose step kernel of level L reads 100 L + i at sample i, so that an output sample tells
// the level blend and the read position it came from.
struct StandInTable
{
    explicit StandInTable(int length)
    {
        for (int level = 0; level < BlepTable::numLevels; ++level)
        {
            auto& l = levels[level];
            l.length = length;
            l.step.reset(new float[(size_t) length]);
            l.ramp.reset(new float[(size_t) length]);
            for (int i = 0; i < length; ++i)
            {
                l.step[i] = 100.0f * (float) level + (float) i;
                l.ramp[i] = 0.0f;
            }
        }
    }
    BlepTable::BlepLevel levels[BlepTable::numLevels];
};

// Channel 0 of n samples; channel 1 goes elsewhere.
std::vector<float> render(ActiveBleps& bleps, int n)
{
    std::vector<float> out((size_t) n, 0.0f), other((size_t) n, 0.0f);
    bleps.apply(out.data(), other.data(), n);
    return out;
}
} // namespace

TEST(ActiveBleps, CorrectionsStartAtTheirFractionalPlace)
{
    const StandInTable table(1000);
    ActiveBleps bleps(table.levels);
    bleps.setReadStep(0.5);

    // 10.2 and 10.2005 are one correction of the summed height; it first reads the kernel at 0.8.
    bleps.push(10.2f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    bleps.push(10.2005f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(bleps.getSlot(1).isIdle());
    auto merged = render(bleps, 16);
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(merged[(size_t) j], 0.0f) << j;
    EXPECT_NEAR(merged[10], 3.0f * 0.8f, 1.0e-4f);
    EXPECT_NEAR(merged[11], 3.0f * 1.3f, 1.0e-4f);

    // 5.3 leaves samples 0..4 alone and reads 0.7, then 0.7 plus the read step.
    ActiveBleps single(table.levels);
    single.setReadStep(0.5);
    single.push(5.3f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    const auto out = render(single, 8);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(out[(size_t) j], 0.0f) << j;
    EXPECT_NEAR(out[5], 0.7f, 1.0e-4f);
    EXPECT_NEAR(out[6], 1.2f, 1.0e-4f);

    // 300 in a block of 256 waits and starts at sample 44 of the next block, reading the kernel at 1.
    ActiveBleps later(table.levels);
    later.push(300.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    for (float v : render(later, 256))
        ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(later.getSlot(0).isPending());
    const auto next = render(later, 256);
    EXPECT_EQ(next[43], 0.0f);
    EXPECT_NEAR(next[44], 1.0f, 1.0e-4f);
}

TEST(ActiveBleps, DepthBlendsNeighbouringLevelsAndChannelsTakeTheirOwnHeights)
{
    const StandInTable table(1000);
    ActiveBleps bleps(table.levels);
    bleps.push(0.0f, 1.0f, -2.0f, 0.0f, 0.0f, 2.5f);
    std::vector<float> left(4, 0.0f), right(4, 0.0f);
    bleps.apply(left.data(), right.data(), 4);
    // Halfway between 200 + i and 300 + i, read at 1, 2, 3, ...
    EXPECT_NEAR(left[0], 251.0f, 1.0e-3f);
    EXPECT_NEAR(left[1], 252.0f, 1.0e-3f);
    EXPECT_NEAR(right[0], -502.0f, 1.0e-3f);
}

TEST(ActiveBleps, ASlotEndsAtTheKernelsLastSampleOrWhenItsLevelIsMissing)
{
    const StandInTable table(16);
    ActiveBleps bleps(table.levels);
    bleps.push(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    const auto out = render(bleps, 20);
    // Read positions 1 .. 14 are heard; at 15 = m - 1 the slot goes idle.
    EXPECT_NE(out[13], 0.0f);
    EXPECT_EQ(out[14], 0.0f);
    EXPECT_TRUE(bleps.getSlot(0).isIdle());

    // Level 10 has no level above it to blend with: nothing is added and the slot is idle.
    bleps.push(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 10.0f);
    for (float v : render(bleps, 4))
        EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(bleps.getSlot(0).isIdle());
}

TEST(ActiveBleps, AThirdCorrectionReplacesARunningSlotBeforeAPendingOne)
{
    const StandInTable table(1000);
    ActiveBleps bleps(table.levels);
    bleps.push(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    render(bleps, 8); // slot 0 runs
    bleps.push(100.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(bleps.getSlot(0).isRunning());
    ASSERT_TRUE(bleps.getSlot(1).isPending());

    bleps.push(50.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(bleps.getSlot(0).isPending());
    EXPECT_DOUBLE_EQ(bleps.getSlot(0).position, 50.0);
    EXPECT_DOUBLE_EQ(bleps.getSlot(1).position, 100.0);

    // Of two pending slots the one due first goes.
    bleps.push(70.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_DOUBLE_EQ(bleps.getSlot(0).position, 70.0);
    EXPECT_DOUBLE_EQ(bleps.getSlot(1).position, 100.0);
}

TEST(ActiveBleps, TheRealTableGivesAStepThatStartsAtItsHeightAndFadesOutWithoutAJump)
{
    ActiveBleps bleps;
    bleps.setReadStep(1.0);
    for (float depth : { 0.0f, 6.0f, 9.0f })
    {
        const int m = std::min({ BlepTable::get().getLevel((int) depth).length,
                                 BlepTable::get().getLevel((int) depth + 1).length, ActiveBleps::maxKernelLength });
        bleps.reset();
        bleps.push(0.999f, 1.0f, 1.0f, 0.0f, 0.0f, depth); // read from 0.001 on
        const auto out = render(bleps, m + 8);
        EXPECT_NEAR(out[0], 1.0f, 0.01f) << depth;
        // The last heard sample is close to zero: a cut kernel does not end in a jump.
        EXPECT_LT(std::abs(out[(size_t) m - 3]), 0.01f) << depth << ", m " << m;
        EXPECT_EQ(out[(size_t) m - 1], 0.0f) << depth;
    }
}
