/*
 * Checks the kernels that smooth a step in a waveform. The generator derives its kernel from a
 * shared 161-sample array, stretched according to its ratio and limiting frequency, and queues
 * correction requests until they are fetched. The table holds ready-made step and ramp kernels for
 * a row of levels, and is built once so that later calls allocate nothing.
 */
#include "modulation/oscillators/BlepTable.h"
#include "modulation/oscillators/MinBlepGenerator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST(MinBlepGenerator, SharedKernelStartsAtOneAndDecaysToZero)
{
    const auto kernel = MinBlepGenerator::getMinBlepArray();
    ASSERT_EQ(kernel.size(), 161);
    EXPECT_EQ(kernel.getFirst(), 1.0f);
    EXPECT_NEAR(kernel.getLast(), 0.0f, 0.01f);
    EXPECT_TRUE(MinBlepGenerator::getMinBlepDerivArray().isEmpty());

    // A minimum-phase step residual does most of its settling early: only ringing is left in the second half.
    float late = 0.0f;
    for (int i = 80; i < kernel.size(); ++i)
        late = std::max(late, std::abs(kernel[i]));
    EXPECT_LT(late, 0.1f);
}

TEST(MinBlepGenerator, LimitingFreqIsClampedToOne)
{
    MinBlepGenerator generator;
    generator.setLimitingFreq(2.0f);
    EXPECT_EQ(generator.getLimitingFreq(), 1.0f);
    // The limit of 1 leaves a step of 0.5 * 8 = 4 through the 161 samples: 40.25, cut to 40.
    EXPECT_EQ(generator.getKernel().getNumSamples(), (int) (161.0f / (0.5f * 8.0f)));
}

TEST(MinBlepGenerator, PendingRequestsAreCappedAtEleven)
{
    MinBlepGenerator generator;
    for (int i = 0; i < 11; ++i)
        generator.addBlep({ (float) i, 0.0f, 1.0f, 0.0f });
    // The twelfth request is dropped and displaces none of the queued ones, so the last offset
    // stays 10.
    generator.addBlep({ 99.0f, 0.0f, 1.0f, 0.0f });

    const auto pending = generator.getNextBleps();
    ASSERT_EQ(pending.size(), 11);
    EXPECT_EQ(pending.getLast().offset, 10.0f);
    EXPECT_FLOAT_EQ(pending.getFirst().freqMultiple, 8.0f * 0.5f);
    EXPECT_TRUE(generator.isClear());
}

TEST(BlepTable, LevelLengthsHalveTheLimitingFrequency)
{
    // Level 0 has 161 / (0.5 * 4 * 0.9) = 89.4 samples, cut to 89. Lengths then roughly double,
    // except for the last, which stops at 80500 instead of 92000.
    const int expected[] = { 89, 178, 357, 718, 1437, 2875, 5750, 11500, 23000, 46000, 80500 };
    const auto& table = BlepTable::get();
    for (int level = 0; level < BlepTable::numLevels; ++level)
        EXPECT_EQ(table.getLevel(level).length, expected[level]) << "level " << level;
}

TEST(BlepTable, KernelsStartAndEndWithoutJumps)
{
    const auto& table = BlepTable::get();
    for (int level = 0; level < BlepTable::numLevels; ++level)
    {
        const auto& l = table.getLevel(level);
        ASSERT_NE(l.step, nullptr);
        EXPECT_NEAR(l.step[0], 1.0f, 1.0e-6f) << level;
        EXPECT_NEAR(l.step[l.length - 1], 0.0f, 1.0e-4f) << level;
        EXPECT_EQ(l.ramp[0], 0.0f) << level;
        EXPECT_NEAR(l.ramp[l.length - 1], 0.0f, 1.0e-3f) << level;
    }

    // Level 0 fades its last tenth linearly: from sample 80 the kernel is its unfaded value times the ramp.
    MinBlepGenerator generator;
    // This ratio and limit rebuild level 0 without its fade, for comparison with the table.
    generator.setRatio(4.0f);
    generator.setLimitingFreq(0.9f);
    const auto& step = table.getLevel(0).step;
    EXPECT_FLOAT_EQ(step[79], generator.getKernel().getSample(0, 79));
    // The fade runs over the 9 samples from 80 to 89, so 4/9 of it has passed at sample 84.
    EXPECT_FLOAT_EQ(step[84], generator.getKernel().getSample(0, 84) * (1.0f - 4.0f / 9.0f));
}

TEST(BlepTable, GetAfterWarmUpBuildsNothing)
{
    // The first build must happen before the allocation count starts.
    BlepTable::warmUp();
    const auto* first = &BlepTable::get();

    AllocationCounter::Scope allocations;
    const auto* again = &BlepTable::get();
    BlepTable::warmUp();
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(first, again);
}
