/*
 * Checks three nonlinear filter models through the shared FilterTopology interface: how parameters
 * map to internal gains, how the heard response compares with the drawn curve, and whether extreme
 * settings stay bounded. makeTopology() builds each filter, and as<T>() reaches the getters of the
 * concrete class. Levels are measured on quiet signals where the linear response matters, and
 * full-scale noise is used where saturation does.
 */
#include "dsp/filters/AnalogModelFilters.h"
#include "dsp/filters/PreparedFilter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <random>

using namespace Meters;
using namespace Signals;

namespace
{
constexpr double rate = 48000.0;

// The cast is not checked at run time, so T must match the type passed to makeTopology().
template <typename T>
T& as(std::unique_ptr<FilterTopology>& t)
{
    return static_cast<T&>(*t);
}

// The fixed default seed gives the same noise on each run, so two filters can be compared sample
// by sample.
std::vector<float> noise(int length, float amplitude, unsigned seed = 5)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> x((size_t) length);
    for (auto& v : x)
        v = uniform(random);
    return x;
}
} // namespace

TEST(OberheimFilter, SlopeFadesTheLastStageIn)
{
    auto t = makeTopology(OberheimFilterType, rate, LP, 1000, 0.707f, 0, 12);
    EXPECT_EQ(as<OberheimFilter>(t).getStageMix(0), 1.0f);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(as<OberheimFilter>(t).getStageMix(k), 0.0f) << k;

    // A stage stands for 12 dB per octave, so 18 gives 1.5 stages: the first runs in full, the
    // second is mixed in at 0.5 and the third stays off.
    t->setFilterParams(1000, 0.707f, 0, 18);
    EXPECT_FLOAT_EQ(as<OberheimFilter>(t).getStages(), 1.5f);
    EXPECT_FLOAT_EQ(as<OberheimFilter>(t).getStageMix(1), 0.5f);
    EXPECT_EQ(as<OberheimFilter>(t).getStageMix(2), 0.0f);

    // Measured: the half stage puts the 4 kHz gain between the one- and two-stage slopes.
    const auto gainAt4k = [](float order) {
        auto f = makeTopology(OberheimFilterType, rate, LP, 1000, 0.707f, 0, order);
        return topologyGainDb(*f, 4000, rate, 0.01f);
    };
    // 4 kHz is two octaves above the cutoff, which puts one stage near -24 dB and two near -48 dB.
    // The half stage has to keep at least 3 dB from either.
    const double one = gainAt4k(12), half = gainAt4k(18), two = gainAt4k(24);
    EXPECT_LT(half, one - 3.0);
    EXPECT_GT(half, two + 3.0);
}

TEST(OberheimFilter, CutoffsAboveAQuarterOfTheRateShareOneIntegratorGain)
{
    auto processed = [](float cutoff) {
        auto t = makeTopology(OberheimFilterType, rate, LP, cutoff, 0.707f, 0, 24);
        auto x = noise(4800, 0.1f);
        t->processBlock(x.data(), (int) x.size());
        return x;
    };
    // At a quarter of the rate the exact tangent, tan(pi / 4), is 1, but the gain used for audio
    // is held at 0.97.
    auto quarter = makeTopology(OberheimFilterType, rate, LP, 0.25f * (float) rate, 0.707f, 0, 24);
    EXPECT_FLOAT_EQ(as<OberheimFilter>(quarter).getG(), 0.97f);

    // The heard response stops moving; the drawn one, on the exact tangent, goes on.
    EXPECT_EQ(processed(0.3f * (float) rate), processed(0.45f * (float) rate));
    // 9.6 kHz lies below the hold and still changes the sound, which shows that the equality above
    // is not trivial.
    EXPECT_NE(processed(0.2f * (float) rate), processed(0.3f * (float) rate));
    auto high = makeTopology(OberheimFilterType, rate, LP, 0.45f * (float) rate, 0.707f, 0, 24);
    auto lower = makeTopology(OberheimFilterType, rate, LP, 0.3f * (float) rate, 0.707f, 0, 24);
    EXPECT_GT(high->getMagnitudeForFrequency(18000, (float) rate),
              lower->getMagnitudeForFrequency(18000, (float) rate));
}

TEST(OberheimFilter, ShelfWithoutBoostPassesTheInputAtAnyDrive)
{
    // The drive's make-up is for the saturated part; the dry part of eight shelf stages stays at unity.
    for (int type : { (int) LowShelf, (int) HighShelf, (int) LsPeakHs })
    {
        // For the shelves the resonance slot carries the boost, here 0, while the drive is at its
        // full 100 and the slope of 96 gives 96 / 12 = 8 stages. The comparison is exact, so even
        // a rounding difference in the dry path fails.
        auto t = makeTopology(OberheimFilterType, rate, type, 1000, 0.0f, 100, 96);
        auto x = noise(2048, 0.5f), y = x;
        t->processBlock(y.data(), (int) y.size());
        EXPECT_EQ(x, y) << type;
    }
}

TEST(Korg35Filter, DriveAndResonanceMapToGainAndFeedback)
{
    auto t = makeTopology(Korg35FilterType, rate, LP, 1000, 0.707f, 0, 12);
    EXPECT_EQ(as<Korg35Filter>(t).getDriveGain(), 0.5f);
    // The feedback is twice the resonance. The cast keeps the rounding of the float 0.707f, which
    // a double literal would not match.
    EXPECT_DOUBLE_EQ(as<Korg35Filter>(t).getFeedback(), 2.0 * (double) 0.707f);

    // Twice the resonance of 5 would be 10, so the feedback is held at 1.98, just under 2.
    t->setFilterParams(1000, 5, 5.6f, 12);
    EXPECT_EQ(as<Korg35Filter>(t).getDriveGain(), 20.0f); // the ceiling comes at about 5.6 %
    EXPECT_DOUBLE_EQ(as<Korg35Filter>(t).getFeedback(), 1.98);
}

TEST(Korg35Filter, QuietResponseFollowsTheDrawnCurveAtEveryResonance)
{
    // Relative to 100 Hz, since the make-up lifts quiet signals as a whole.
    for (float resonance : { 0.0f, 0.707f, 0.99f })
    {
        auto t = makeTopology(Korg35FilterType, rate, LP, 1000, resonance, 0, 12);
        const double heard100 = topologyGainDb(*t, 100, rate, 0.01f), drawn100 = drawnDb(*t, 100, rate);
        for (double frequency : { 500.0, 1000.0, 5000.0 })
            EXPECT_NEAR(topologyGainDb(*t, frequency, rate, 0.01f) - heard100, drawnDb(*t, frequency, rate) - drawn100,
                        0.3)
                << "res " << resonance << " at " << frequency << " Hz";
    }

    // Full-scale noise at full drive and resonance stays bounded and leaves no ringing behind.
    auto hot = makeTopology(Korg35FilterType, rate, LP, 1000, 10, 100, 12);
    auto x = noise(48000, 1.0f);
    // The second half is silence, which gives the loop 48000 samples to die away before the last
    // one is checked.
    x.resize(96000, 0.0f);
    hot->processBlock(x.data(), (int) x.size());
    EXPECT_LT(*std::max_element(x.begin(), x.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }),
              100.0f);
    EXPECT_LT(std::abs(x.back()), 1e-6f);
}

TEST(AnalogModelFilters, ARunawayStateRestartsFromSilence)
{
    for (int type : { (int) Korg35FilterType, (int) SallenKeyFilterType })
    {
        // The state is planted directly at 60 or -60. Zero output on the very first sample shows
        // that the reset comes before the output, and the second sample shows that no remainder is
        // left.
        auto t = makeTopology(type, rate, LP, 1000, 0.707f, 0, 0);
        if (type == Korg35FilterType)
            as<Korg35Filter>(t).setStatesForTest(60.0, 0.0);
        else
            as<SallenKeyFilter>(t).setStatesForTest(0.0, -60.0);
        EXPECT_EQ(t->processSample(0.0f), 0.0f) << type;
        EXPECT_EQ(t->processSample(0.0f), 0.0f) << type;
    }
}

TEST(SallenKeyFilter, ResonanceSetsTheStaticFeedback)
{
    // The feedback follows 3 - 1 / Q with Q held to 0.5 or more. So 0.2 and 0.5 both give 3 - 2 =
    // 1, and 20 gives 3 - 0.05 = 2.95.
    auto t = makeTopology(SallenKeyFilterType, rate, LP, 1000, 0.2f, 0, 0);
    EXPECT_DOUBLE_EQ(as<SallenKeyFilter>(t).getFeedback(), 1.0); // a Q of 0.5 at most
    t->setFilterParams(1000, 0.5f, 0, 0);
    EXPECT_DOUBLE_EQ(as<SallenKeyFilter>(t).getFeedback(), 1.0);
    t->setFilterParams(1000, 20, 0, 0);
    EXPECT_DOUBLE_EQ(as<SallenKeyFilter>(t).getFeedback(), 2.95);
}

TEST(SallenKeyFilter, FullDriveOnFullScaleNoiseStaysBounded)
{
    // The envelope pushes the loop past its static limit; the state reset and the saturation keep it bounded.
    auto t = makeTopology(SallenKeyFilterType, rate, LP, 1000, 10, 100, 100);
    auto x = noise(96000, 1.0f);
    t->processBlock(x.data(), (int) x.size());
    for (float y : x)
    {
        ASSERT_TRUE(std::isfinite(y));
        ASSERT_LT(std::abs(y), 100.0f);
    }
}

TEST(SallenKeyFilter, ANaNNeverReachesTheEnvelope)
{
    // The envelope outlives resets: a NaN in it would silence the filter for good.
    auto t = makeTopology(SallenKeyFilterType, rate, LP, 1000, 0.707f, 0, 0);
    float nan = std::numeric_limits<float>::quiet_NaN();
    t->processBlock(&nan, 1);
    EXPECT_TRUE(std::isfinite(as<SallenKeyFilter>(t).getEnvelope()));
    // 100 Hz lies well below the cutoff, so a gain near 0 dB shows that the filter passes sound
    // again after the NaN.
    EXPECT_NEAR(topologyGainDb(*t, 100, rate, 0.01f), 0.0, 0.1);
}
