/*
 * Checks the mean, RMS and peak of RunningRMS against exact cases, a slow recomputation and a
 * second meter fed another way. Samples go in singly or in blocks, and the figures are read back
 * while the window is still filling as well as after. The random tests keep one meter through
 * several window lengths, so leftovers from an earlier length would show as a mismatch. The
 * accumulate path keeps its figures with the owner until publish hands them to the getCurrent
 * methods.
 */
#include "framework/nodes/RunningRMS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace
{
// The statistics of the last `window` samples, recomputed from scratch.
struct BruteForce
{
    explicit BruteForce(size_t w) : window(w) {}
    void add(float x)
    {
        recent.push_back(x);
        // One sample came in, so dropping one is enough to get back to the window length.
        if (recent.size() > window)
            recent.pop_front();
    }
    double mean() const
    {
        double s = 0;
        for (auto x : recent)
            s += static_cast<double>(x);
        // Divides by the window and not by the samples present, so places not yet filled count as
        // zeros: 23 samples of 0.5 in a window of 100 give 0.115.
        return s / static_cast<double>(window);
    }
    double rms() const
    {
        double s = 0;
        for (auto x : recent)
            s += static_cast<double>(x) * static_cast<double>(x);
        return std::sqrt(s / static_cast<double>(window));
    }
    float peak() const
    {
        float p = 0;
        for (auto x : recent)
            p = std::max(p, std::abs(x));
        return p;
    }

    size_t window;
    std::deque<float> recent;
};
} // namespace

TEST(RunningRMS, AConstantGivesItsValueAsMeanAndItsMagnitudeAsRMS)
{
    for (float c : { 0.5f, -0.25f, 1.0f })
    {
        RunningRMS meter(1024);
        // Fills the window exactly once; one sample fewer would leave a zero in the mean.
        for (int i = 0; i < 1024; ++i)
            meter.addSample(c);
        EXPECT_NEAR(meter.getCurrentAverage(), c, 1e-5) << c;
        EXPECT_NEAR(meter.getCurrentRMS(), std::abs(c), 1e-6) << c;
        EXPECT_EQ(meter.getCurrentPeak(), std::abs(c));
    }
}

TEST(RunningRMS, PeakIsTheLargestOfTheWindowAndDropsWhenItLeaves)
{
    RunningRMS meter(8);
    const float input[] = { 0.1f, -0.9f, 0.3f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f };
    // The -0.9 enters at index 1 and stays for eight samples, up to index 8. At index 9 the window
    // covers indices 2 to 9, where 0.3 is the largest.
    const float expected[] = { 0.1f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.3f };
    for (size_t i = 0; i < std::size(input); ++i)
    {
        meter.addSample(input[i]);
        EXPECT_EQ(meter.getCurrentPeak(), expected[i]) << i;
    }
}

TEST(RunningRMS, FollowsARandomStreamAcrossWindowChanges)
{
    juce::Random random(7);
    RunningRMS meter(100);
    for (int window : { 100, 37, 250 })
    {
        meter.setWinSize(window);
        // The reference starts empty, so setWinSize is expected to forget the samples of the
        // previous length.
        BruteForce reference(static_cast<size_t>(window));
        for (int block = 0; block < 40; ++block)
        {
            float samples[23];
            for (auto& s : samples)
            {
                // Repeated magnitudes check that the newest of equal values stays.
                s = static_cast<float>(random.nextInt(9) - 4) * 0.125f + (block > 30 ? random.nextFloat() : 0.0f);
                reference.add(s);
            }
            meter.addSamples(samples, 23);
            // The peak is one of the input magnitudes and must match exactly, while the summed
            // figures may differ by rounding.
            ASSERT_EQ(meter.getCurrentPeak(), reference.peak()) << window << ":" << block;
            ASSERT_NEAR(meter.getCurrentRMS(), reference.rms(), 1e-4) << window << ":" << block;
            ASSERT_NEAR(meter.getCurrentAverage(), reference.mean(), 1e-4) << window << ":" << block;
        }
    }
}

TEST(RunningRMS, AnEmptyMeterReadsZeroAndIgnoresSamples)
{
    RunningRMS meter(0);
    meter.addSample(1.0f);
    const float block[] = { 2.0f, 3.0f };
    meter.addSamples(block, 2);
    EXPECT_EQ(meter.getCurrentRMS(), 0.0f);
    EXPECT_EQ(meter.getCurrentPeak(), 0.0f);
    // The same meter must work once it has a length: 2 and 3 fill it, giving a mean of 2.5.
    meter.setWinSize(2);
    meter.addSamples(block, 2);
    EXPECT_EQ(meter.getCurrentPeak(), 3.0f);
    EXPECT_NEAR(meter.getCurrentAverage(), 2.5f, 1e-6);
}

TEST(RunningRMS, AccumulatingWithoutPublishingGivesTheSameFiguresBitForBit)
{
    // The decoder's hot path: sums per sample, published once per block. Its owner-side figures must be the
    // ones a publishing meter shows, so that decoding does not change with the path.
    juce::Random random(11);
    RunningRMS published(64), quiet(64);
    for (int window : { 64, 13, 200 })
    {
        published.setWinSize(window);
        quiet.setWinSize(window);
        for (int i = 0; i < 1000; ++i)
        {
            const float x = random.nextFloat() * 2.0f - 1.0f + (i % 7 == 0 ? 0.3f : 0.0f);
            published.addSample(x);
            quiet.accumulate(x);
            // Compared for equality, since both paths must do the same arithmetic in the same
            // order.
            ASSERT_EQ(quiet.getMean(), published.getCurrentAverage()) << window << ":" << i;
            ASSERT_EQ(quiet.getRMS(), published.getCurrentRMS()) << window << ":" << i;
        }
        // Other threads see the accumulated figures only once they are published.
        EXPECT_NE(quiet.getCurrentRMS(), published.getCurrentRMS());
        quiet.publish();
        EXPECT_EQ(quiet.getCurrentRMS(), published.getCurrentRMS());
        EXPECT_EQ(quiet.getCurrentAverage(), published.getCurrentAverage());
        EXPECT_EQ(quiet.getCurrentPeak(), published.getCurrentPeak());
    }
}
