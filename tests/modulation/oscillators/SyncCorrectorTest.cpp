/*
 * Checks that a jump falling between two samples is turned into a smooth step by a correction
 * added to the naive signal. A jump is registered once with its time and size, and successive
 * process calls then play the correction out in place, carrying it across block ends.
 */
#include "modulation/oscillators/SyncCorrector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A naive falling jump from +1 to -1 at `time`, corrected in blocks of `blockSize`.
std::vector<float> correctedJump(double time, int blockSize, int total = 400)
{
    std::vector<float> left((size_t) total), right((size_t) total);
    for (int i = 0; i < total; ++i)
        left[(size_t) i] = right[(size_t) i] = i < time ? 1.0f : -1.0f;

    SyncCorrector corrector;
    // The size is the value before the jump minus the one after it: 1 - (-1) = 2 in each channel.
    corrector.add(time, 0.5f, { 2.0f, 2.0f }, { 0.0f, 0.0f });
    for (int start = 0; start < total; start += blockSize)
        corrector.process(left.data() + start, right.data() + start, std::min(blockSize, total - start));
    // 400 samples are enough for the correction to finish, so nothing may remain active.
    EXPECT_EQ(corrector.getNumActive(), 0);
    EXPECT_EQ(left, right);
    return left;
}
} // namespace

TEST(SyncCorrector, TurnsANaiveJumpIntoASmoothStep)
{
    // The jump lies between samples 10 and 11, so 11 is the first sample that may change.
    const auto out = correctedJump(10.3, 400);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(out[(size_t) i], 1.0f) << "nothing before the jump";
    float largestStep = 0.0f;
    for (size_t i = 1; i < out.size(); ++i)
        largestStep = std::max(largestStep, std::abs(out[i] - out[i - 1]));
    EXPECT_LT(largestStep, 0.6f); // the naive jump is 2
    EXPECT_NEAR(out.back(), -1.0f, 1.0e-6f);
    EXPECT_NEAR(out[11], 1.0f, 0.1f); // starts from the value before the jump
}

TEST(SyncCorrector, BlockBoundariesDoNotChangeTheCorrection)
{
    const auto whole = correctedJump(37.6, 400);
    for (int blockSize : { 1, 7, 64 })
    {
        const auto pieces = correctedJump(37.6, blockSize);
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_NEAR(pieces[i], whole[i], 1.0e-6f) << blockSize << " at " << i;
    }
}
