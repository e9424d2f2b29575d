#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/PreparedFilter.h"
#include "support/AllocationCounter.h"
#include "support/Meters.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace Meters;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<BiquadFilter> makeBiquad(int type, float cutoff, float q, float amount, float count)
{
    auto t = std::make_unique<BiquadFilter>();
    t->prepare({ rate, 512, 1 });
    t->setFilterType((FilterType) type);
    t->setFilterParams(cutoff, q, amount, count);
    return t;
}

double sectionGainOverJuceDb(BiquadFilter& t, int type, float cutoff, float q)
{
    t.processSample(0.0f); // designs
    auto reference = juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass(rate, cutoff, q);
    if (type == HP)
        reference = juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass(rate, cutoff, q);
    return toDb(t.getCoefficients()[0] / (reference[0] / reference[3]));
}
} // namespace

TEST(BiquadFilter, AmountSetsTheBellAndTheResonancePeakIsHeldTo24dB)
{
    // The bell's amount spans -24 .. +24 dB, so the middle is flat and the top is +24 dB over the cascade.
    auto flat = makeBiquad(Peak, 1000, 0.707f, 0.5f, 1);
    for (double f : { 100.0, 1000.0, 5000.0 })
        EXPECT_NEAR(topologyGainDb(*flat, f, rate), 0.0, 0.05) << f;
    auto boosted = makeBiquad(Peak, 1000, 0.707f, 1.0f, 1);
    EXPECT_NEAR(topologyGainDb(*boosted, 1000, rate, 0.01f), 24.0, 0.1);

    // Four sections at q 4 peak at 48.2 dB together, so each numerator gives up a quarter of the excess over 24.
    for (int type : { (int) LP, (int) HP })
    {
        auto resonant = makeBiquad(type, 1000, 4.0f, 0.0f, 4);
        EXPECT_NEAR(sectionGainOverJuceDb(*resonant, type, 1000, 4.0f), -6.04, 0.01) << type;
    }
}

TEST(BiquadFilter, HeardLowPassIsJuceSectionToThePowerOfTheCount)
{
    auto reference = juce::dsp::IIR::Coefficients<double>::makeLowPass(rate, 1000.0, 0.707);
    for (int count : { 1, 4, 8 })
    {
        auto t = makeBiquad(LP, 1000, 0.707f, 0.0f, (float) count);
        for (double f : { 100.0, 1000.0, 3000.0 })
        {
            const double expected = count * toDb(reference->getMagnitudeForFrequency(f, rate));
            EXPECT_NEAR(topologyGainDb(*t, f, rate), expected, 0.1) << count << " sections at " << f;
            EXPECT_NEAR(drawnDb(*t, f, rate), expected, 0.1) << count << " sections at " << f;
        }
    }
}

TEST(BiquadFilter, FractionalCountRunsTheNextWholeCountAndDrawsTheMean)
{
    // No drive and no resonance peak, so every count designs the same section.
    auto between = makeBiquad(LP, 2000, 0.707f, 0.0f, 2.5f);
    auto three = makeBiquad(LP, 2000, 0.707f, 0.0f, 3.0f);
    auto two = makeBiquad(LP, 2000, 0.707f, 0.0f, 2.0f);

    std::mt19937 random(4);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = uniform(random);
        ASSERT_EQ(between->processSample(x), three->processSample(x)) << i;
    }

    for (float f : { 500.0f, 2000.0f, 6000.0f })
    {
        const float mean = 0.5f
                           * (two->getMagnitudeForFrequency(f, (float) rate)
                              + three->getMagnitudeForFrequency(f, (float) rate));
        EXPECT_NEAR(between->getMagnitudeForFrequency(f, (float) rate), mean, 1e-5f * mean) << f;
    }
}

TEST(BiquadFilter, UnnamedAndBlendTypesDesignALowPass)
{
    // With their drive and resonance held as the low-pass's are.
    auto lp = makeBiquad(LP, 1500, 4.0f, 0.2f, 2);
    lp->processSample(0.0f);
    for (int type : { 0, 8, 9, 10, 11 })
    {
        auto t = makeBiquad(type, 1500, 4.0f, 0.2f, 2);
        t->processSample(0.0f);
        EXPECT_EQ(t->getCoefficients(), lp->getCoefficients()) << type;
    }
}

TEST(BiquadFilter, ShelvesWithoutQStayFiniteAndDecayAndABadDesignKeepsTheLastOne)
{
    // The shelf set hands "Boost" to the q slot: 0 dB and -24 dB are no q at all until clamped.
    std::mt19937 random(8);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int type : { (int) LowShelf, (int) HighShelf, (int) Peak })
        for (float boost : { 0.0f, -24.0f })
        {
            auto t = makeBiquad(type, 1000, boost, 1.0f, 8);
            float peak = 0.0f, tail = 0.0f;
            for (int i = 0; i < (int) rate * 2; ++i)
            {
                const float y = t->processSample(i < (int) rate ? uniform(random) : 0.0f);
                ASSERT_TRUE(std::isfinite(y)) << type << " boost " << boost;
                peak = std::max(peak, std::abs(y));
                if (i > (int) rate * 2 - 100)
                    tail = std::max(tail, std::abs(y));
            }
            EXPECT_GT(peak, 0.0f);
            EXPECT_LT(tail, 1e-4f) << type << " boost " << boost;
        }

    auto t = makeBiquad(LP, 1000, 0.707f, 0.0f, 1);
    t->processSample(0.0f);
    const auto before = t->getCoefficients();
    t->setFilterParams(std::numeric_limits<float>::quiet_NaN(), 0.707f, 0.0f, 1);
    EXPECT_TRUE(std::isfinite(t->processSample(0.5f)));
    EXPECT_EQ(t->getCoefficients(), before);
}

TEST(BiquadFilter, ResonantShelvesAreHeldTo24dB)
{
    // The shelf set's "Boost" of +24 dB arrives as q 10: eight overshooting sections would peak near +80 dB. The
    // hold reads the overshoot at the poles' angle, a little short of the true maximum.
    for (int type : { (int) LowShelf, (int) HighShelf })
    {
        auto t = makeBiquad(type, 1000, 24.0f, 1.0f, 8);
        double loudest = -200.0;
        for (double f = 200.0; f < 5000.0; f *= 1.01)
            loudest = std::max(loudest, drawnDb(*t, f, rate));
        EXPECT_LT(loudest, 27.0) << type;
        EXPECT_GT(loudest, 23.0) << type;
    }
}

TEST(BiquadFilter, ParameterAndTypeChangesAllocateNothing)
{
    auto t = makeBiquad(LP, 1000, 0.707f, 0.0f, 8);
    AllocationCounter::Scope count;
    for (int i = 0; i < 2000; ++i)
    {
        if (i % 100 == 0)
            t->setFilterType((FilterType) (1 + (i / 100) % 7));
        t->setFilterParams(200.0f + (float) i, 0.5f + 0.001f * (float) i, 0.5f, 1.0f + (float) (i % 8));
        t->processSample(0.1f);
    }
    EXPECT_EQ(count.count(), 0u);
}
