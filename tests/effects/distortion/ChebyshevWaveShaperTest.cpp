#include "effects/distortion/ChebyshevWaveShaper.h"
#include "support/AllocationCounter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Channel 0 of a stereo sine shaped in blocks of `blockSize`, from a shaper prepared for `prepared`.
std::vector<float> shapeSine(ChebyshevWaveShaper& shaper, double hz, int blocks, int blockSize = block)
{
    std::vector<float> y;
    juce::AudioBuffer<float> b(2, blockSize);
    for (int k = 0; k < blocks; ++k)
    {
        Signals::sine(b, hz, rate, 1.0f, juce::MathConstants<double>::twoPi * hz * (double) (k * blockSize) / rate);
        shaper.processBlock(b);
        y.insert(y.end(), b.getReadPointer(0), b.getReadPointer(0) + blockSize);
    }
    return y;
}

double mean(const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i];
    return sum / n;
}

bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return false;
    return true;
}
} // namespace

TEST(ChebyshevWaveShaper, OrdersThatDoNotShapeAndAnUnpreparedShaperLeaveTheBufferBitIdentical)
{
    const auto input = Signals::stereoNoise(block, 5, -1.0f, 1.0f);
    for (int order : { 0, 1, 6, -2 })
    {
        ChebyshevWaveShaper shaper;
        shaper.prepareToPlay((int) rate, block);
        shaper.setOrder(order);
        auto b = input;
        EXPECT_FALSE(shaper.processBlock(b)) << order;
        EXPECT_TRUE(identical(b, input)) << order;
    }
    ChebyshevWaveShaper unprepared;
    unprepared.setOrder(3);
    auto b = input;
    EXPECT_FALSE(unprepared.processBlock(b));
    EXPECT_TRUE(identical(b, input));
}

TEST(ChebyshevWaveShaper, AFullScaleSineGivesItsOrdersHarmonicWithTheConstantLeftOut)
{
    // T(n)(cos t) = cos(n t): the shaped tone is the n-th harmonic alone, plus 2x^2's mean of +1 and the -1 of
    // 8x^4 - 8x^2. Measured over 0.1 s after 0.1 s, whole periods of every harmonic.
    struct Case
    {
        int order;
        double dc;
    };
    for (const auto& c : { Case { 2, 1.0 }, Case { 3, 0.0 }, Case { 4, -1.0 }, Case { 5, 0.0 } })
    {
        SCOPED_TRACE(c.order);
        ChebyshevWaveShaper shaper;
        shaper.prepareToPlay((int) rate, block);
        shaper.setOrder(c.order);
        const auto y = shapeSine(shaper, 1000.0, 20);
        const float* tail = y.data() + 4800;
        const int n = 4800;
        EXPECT_NEAR(mean(tail, n), c.dc, 1.0e-3);
        const double wanted = Meters::fitSine(tail, n, c.order * 1000.0 / rate).amplitude;
        EXPECT_NEAR(wanted, 1.0, 0.01);
        for (int h = 1; h <= 7; ++h)
        {
            if (h != c.order)
            {
                EXPECT_LT(Meters::toDb(Meters::fitSine(tail, n, h * 1000.0 / rate).amplitude / wanted), -60.0)
                    << "harmonic " << h;
            }
        }
    }
}

TEST(ChebyshevWaveShaper, SilenceStaysSilentForEveryOrder)
{
    for (int order = 2; order <= 5; ++order)
    {
        ChebyshevWaveShaper shaper;
        shaper.prepareToPlay((int) rate, block);
        shaper.setOrder(order);
        juce::AudioBuffer<float> b(2, block);
        b.clear();
        EXPECT_TRUE(shaper.processBlock(b));
        EXPECT_EQ(b.getMagnitude(0, block), 0.0f) << order;
    }
}

TEST(ChebyshevWaveShaper, OversamplingKeepsTheFifthHarmonicOfSevenKilohertzFromAliasing)
{
    // 5 x 7 kHz = 35 kHz folds to 13 kHz at 48 kHz. The same polynomial at the base rate puts all of it there.
    ChebyshevWaveShaper shaper;
    shaper.prepareToPlay((int) rate, block);
    shaper.setOrder(5);
    const auto y = shapeSine(shaper, 7000.0, 20);
    const auto naive = Signals::sine(7000.0, rate, (int) y.size());
    std::vector<float> shapedNaive(naive.size());
    for (size_t i = 0; i < naive.size(); ++i)
        shapedNaive[i] = ChebyshevWaveShaper::shape(5, naive[i]);

    const double cycles = 13000.0 / rate;
    const double oversampled = Meters::fitSine(y.data() + 4800, 4800, cycles).amplitude;
    const double baseRate = Meters::fitSine(shapedNaive.data() + 4800, 4800, cycles).amplitude;
    EXPECT_NEAR(baseRate, 1.0, 0.01);
    EXPECT_LT(Meters::toDb(oversampled / baseRate), -40.0);
}

TEST(ChebyshevWaveShaper, OtherBlockSizesRunInPiecesOfThePreparedSizeWithoutAllocating)
{
    // A block four times the prepared size sounds as four prepared blocks, and a short one as a prepared one
    // cut short: the oversampler is neither grown nor re-initialised on the audio thread.
    ChebyshevWaveShaper pieces, reference;
    for (auto* s : { &pieces, &reference })
    {
        s->prepareToPlay((int) rate, 128);
        s->setOrder(3);
    }
    const auto input = Signals::stereoNoise(512 + 100, 9, -1.0f, 1.0f);
    juce::AudioBuffer<float> longBlock(2, 512), shortBlock(2, 100);
    for (int c = 0; c < 2; ++c)
    {
        longBlock.copyFrom(c, 0, input, c, 0, 512);
        shortBlock.copyFrom(c, 0, input, c, 512, 100);
    }
    {
        AllocationCounter::Scope allocations;
        pieces.processBlock(longBlock);
        pieces.processBlock(shortBlock);
        EXPECT_EQ(allocations.count(), 0u);
    }
    EXPECT_EQ(pieces.getPreparedBlockSize(), 128);

    auto expected = input;
    for (int start = 0; start < 612; start += 128)
    {
        juce::AudioBuffer<float> piece(expected.getArrayOfWritePointers(), 2, start, juce::jmin(128, 612 - start));
        reference.processBlock(piece);
    }
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(longBlock.getSample(c, i), expected.getSample(c, i)) << i;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(shortBlock.getSample(c, i), expected.getSample(c, 512 + i)) << i;
    }
}

TEST(ChebyshevWaveShaper, AnOverflowIsDroppedAndTheFiltersStartAgain)
{
    // 16 x^5 of 1e10 is no float: the overflowed samples are zeroed and the next blocks sound as from a shaper
    // that never saw them.
    ChebyshevWaveShaper shaper, fresh;
    for (auto* s : { &shaper, &fresh })
    {
        s->prepareToPlay((int) rate, block);
        s->setOrder(5);
    }
    juce::AudioBuffer<float> loud(2, block);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(loud.getWritePointer(c), 1.0e10f, block);
    shaper.processBlock(loud);
    EXPECT_TRUE(Meters::health(loud).allClean());

    const auto after = shapeSine(shaper, 1000.0, 4);
    const auto expected = shapeSine(fresh, 1000.0, 4);
    EXPECT_EQ(after, expected);
}

TEST(ChebyshevWaveShaperThreads, PreparingWhileTheAudioThreadShapesNeverMixesTheTwo)
{
    // Each block is either shaped or, when the lock is held, left exactly as it came: never half-prepared.
    ChebyshevWaveShaper shaper;
    shaper.prepareToPlay((int) rate, 256);
    shaper.setOrder(2);
    std::atomic<bool> done { false };
    std::thread preparer([&] {
        for (int k = 0; ! done; ++k)
        {
            shaper.prepareToPlay((int) rate, 256);
            shaper.setOrder(2 + (k & 1) * 2);
            std::this_thread::yield();
        }
    });
    const auto input = Signals::stereoNoise(256, 11, -0.5f, 0.5f);
    int shaped = 0, untouched = 0;
    for (int k = 0; k < 2000; ++k)
    {
        auto b = input;
        if (shaper.processBlock(b))
        {
            ++shaped;
            ASSERT_TRUE(Meters::health(b).allClean());
        }
        else
        {
            ++untouched;
            ASSERT_TRUE(identical(b, input));
        }
    }
    done = true;
    preparer.join();
    EXPECT_GT(shaped, 0);
    EXPECT_EQ(shaped + untouched, 2000);
}
