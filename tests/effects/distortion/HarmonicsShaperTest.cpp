/*
 * Checks the shared harmonics shaper against a slower reference: one Chebyshev shaper per order,
 * each run on its own copy of the input, then weighted and added. A second test covers the case
 * with nothing to shape. Both sides keep filter state between blocks, so they must hear the same
 * blocks in the same order.
 */
#include "effects/distortion/ChebyshevWaveShaper.h"
#include "effects/distortion/HarmonicsShaper.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

TEST(HarmonicsShaper, OneOversamplerGivesTheWeightedSumOfFourShapersOfTheirOwn)
{
    // Each harmonic alone and all four at once, each against separate single-order shapers whose outputs are
    // weighted and summed after their own down-sampling, on noise loud enough to bend every polynomial.
    constexpr int block = 256;
    const std::array<std::array<float, 4>, 5> weightSets { { { 1.0f, 0.0f, 0.0f, 0.0f },
                                                             { 0.0f, 0.7f, 0.0f, 0.0f },
                                                             { 0.0f, 0.0f, 0.4f, 0.0f },
                                                             { 0.0f, 0.0f, 0.0f, 0.25f },
                                                             { 0.5f, 0.3f, 0.2f, 0.1f } } };
    for (const auto& w : weightSets)
    {
        SCOPED_TRACE(juce::String(w[0]) + " " + juce::String(w[1]) + " " + juce::String(w[2]) + " "
                     + juce::String(w[3]));
        std::array<ChebyshevWaveShaper, 4> separate;
        for (int h = 0; h < 4; ++h)
        {
            separate[(size_t) h].prepareToPlay(48000, block);
            // Slot 0 holds the second harmonic, so slot h stands for order h + 2, up to order 5 in
            // slot 3.
            separate[(size_t) h].setOrder(h + 2);
        }
        HarmonicsShaper shared;
        shared.prepare(block);
        HarmonicsShaper::Weights weights;
        // A zero weight also marks the harmonic inactive, matching the reference loop, which skips
        // that shaper.
        for (size_t h = 0; h < 4; ++h)
            weights[h] = { w[h] > 0.0f, w[h], nullptr };

        juce::AudioBuffer<float> in(2, block), one(2, block), expected(2, block), actual(2, block);
        double error = 0.0, power = 0.0;
        for (int k = 0; k < 40; ++k)
        {
            Signals::whiteNoise(in, 10 + k, 1.2f);
            expected.clear();
            for (int h = 0; h < 4; ++h)
                if (w[(size_t) h] > 0.0f)
                {
                    // The separate shapers overwrite their buffer, so each needs a fresh copy of
                    // the input.
                    one.makeCopyOf(in);
                    separate[(size_t) h].processBlock(one);
                    for (int c = 0; c < 2; ++c)
                        expected.addFrom(c, 0, one, c, 0, block, w[(size_t) h]);
                }
            ASSERT_TRUE(shared.process(in.getArrayOfReadPointers(), actual.getArrayOfWritePointers(), block, weights));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const double want = expected.getSample(c, i), e = (double) actual.getSample(c, i) - want;
                    error += e * e;
                    power += want * want;
                }
        }
        // Error and power are pooled over both channels and all 40 blocks, giving a relative
        // error. Exact equality cannot be asked for, since summing before or after down-sampling
        // rounds differently.
        EXPECT_LT(std::sqrt(error / power), 1.0e-5); // -100 dB
    }
}

TEST(HarmonicsShaper, WithNoHarmonicActiveItWritesNothing)
{
    HarmonicsShaper shaper;
    shaper.prepare(64);
    juce::AudioBuffer<float> in(2, 64), out(2, 64);
    Signals::whiteNoise(in, 1, 0.5f);
    out.clear();
    // The empty braces leave each harmonic inactive, and the cleared output would reveal any
    // write.
    EXPECT_FALSE(shaper.process(in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 64, {}));
    EXPECT_EQ(out.getMagnitude(0, 64), 0.0f);
    EXPECT_EQ(shaper.getBlocksShaped(0), 0);
}
