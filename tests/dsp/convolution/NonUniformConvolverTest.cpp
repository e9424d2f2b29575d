/*
 * Compares the partitioned convolver with a plain time-domain sum, then checks that a reset engine
 * behaves like a new one. Both tests make repeatable noise for response and input and push it
 * through runInPlace, which overwrites its buffers with the output. The inputs are therefore kept
 * or copied beforehand.
 */
#include "dsp/convolution/NonUniformConvolver.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The seed makes the noise repeatable. The decay is spread over the whole length: with 3 the
// envelope falls from 1 to about 0.05 at the end, whatever n is.
std::vector<float> noise(int n, juce::int64 seed, float decay = 0.0f)
{
    juce::Random random(seed);
    std::vector<float> x((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (2.0f * random.nextFloat() - 1.0f) * std::exp(-decay * (float) i / (float) n);
    return x;
}

// Runs both channels through the engine in place, in calls of changing length (1 to three head blocks).
void runInPlace(NonUniformConvolver& engine, std::vector<float>& left, std::vector<float>& right, int maxBlock)
{
    // The fixed seed gives equal call lengths to every run with the same size arguments, which the
    // exact comparison after a reset relies on. For a block of 64 they range from 1 to 192, the
    // last one cut to what remains.
    juce::Random sizes(3);
    for (size_t start = 0; start < left.size();)
    {
        const int n = juce::jmin((int) (left.size() - start), 1 + sizes.nextInt(3 * maxBlock));
        float* channels[] = { left.data() + start, right.data() + start };
        engine.process(channels, channels, 2, n);
        start += (size_t) n;
    }
}

// The reference output at one sample, with input before the start taken as zero. It costs up to a
// full response length per sample, so only selected samples are checked.
double direct(const std::vector<float>& h, const std::vector<float>& x, size_t t)
{
    double sum = 0.0;
    for (size_t k = 0; k < h.size() && k <= t; ++k)
        sum += (double) h[k] * (double) x[t - k];
    return sum;
}
} // namespace

TEST(NonUniformConvolver, MatchesDirectConvolutionThroughTheHeadAndEveryLevel)
{
    // Responses ending in the head, in the first level and past the level whose partition is the largest; the
    // output is checked at spread-out samples, those around each level's start among them.
    const struct
    {
        int block, length;
    } cases[] = { { 64, 300 }, { 64, 5000 }, { 32, 40000 }, { 128, 70000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.length) + " samples in blocks of " + juce::String(c.block));
        const auto h = noise(c.length, c.length, 3.0f);
        NonUniformConvolver engine(h.data(), c.length, c.block, 2);
        const auto sizes = engine.getPartitionSizes();
        for (size_t k = 1; k < sizes.size(); ++k)
            EXPECT_GT(sizes[k], sizes[k - 1]);

        // The input outlasts the response by 4000 samples, so the final outputs draw on the whole
        // response.
        const int total = c.length + 4000;
        const auto left = noise(total, 1), right = noise(total, 2);
        std::vector<std::vector<float>> y { left, right };
        runInPlace(engine, y[0], y[1], c.block);

        std::vector<size_t> at;
        // An odd step against power-of-two blocks makes the checked samples fall at changing
        // positions within a block.
        for (int t = 0; t < total; t += 97)
            at.push_back((size_t) t);
        // With a block of 64 and a length of 5000 this adds three samples either side of 1024,
        // 2048 and 4096; a length of 300 adds none.
        for (int offset = 16 * c.block; offset < c.length; offset *= 2)
            for (int d = -3; d <= 3; ++d)
                at.push_back((size_t) (offset + d));
        // Error and power are summed over both channels, so the limit applies to the error
        // relative to the signal, not to single samples.
        double error = 0.0, power = 0.0;
        for (const auto t : at)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double expected = direct(h, ch == 0 ? left : right, t);
                const double e = (double) y[(size_t) ch][t] - expected;
                error += e * e;
                power += expected * expected;
            }
        EXPECT_LT(std::sqrt(error / power), 1.0e-5); // -100 dB
    }
    if (::testing::Test::HasFailure())
        return;
    // The temporary response lives until the whole expression ends, so its pointer stays valid
    // while the engine is built and queried.
    EXPECT_GE(NonUniformConvolver(noise(480000, 9).data(), 480000, 128, 2).getPartitionSizes().size(), 3u)
        << "a five-second response at 96 kHz runs in a head and at least two longer levels";
}

TEST(NonUniformConvolver, ResetStartsFromSilenceAndTheBlockAllocatesNothing)
{
    const auto h = noise(20000, 4, 2.0f);
    NonUniformConvolver used(h.data(), (int) h.size(), 64, 2), fresh(h.data(), (int) h.size(), 64, 2);
    // Different noise fills the used engine's history first, so anything reset() left behind would
    // show in the comparison.
    auto before = noise(30000, 5), beforeRight = before;
    runInPlace(used, before, beforeRight, 64);

    const auto x = noise(30000, 6);
    auto usedLeft = x, usedRight = x, freshLeft = x, freshRight = x;
    {
        // The buffers are copied before the scope opens, so only reset and processing are counted.
        AllocationCounter::Scope allocations;
        used.reset();
        runInPlace(used, usedLeft, usedRight, 64);
        EXPECT_EQ(allocations.count(), 0u);
    }
    runInPlace(fresh, freshLeft, freshRight, 64);
    // Equality is exact, without a tolerance: both engines see the same input in the same call
    // lengths.
    EXPECT_EQ(usedLeft, freshLeft);
    EXPECT_EQ(usedRight, freshRight);
}
