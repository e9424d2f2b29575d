#include "dsp/filters/LadderFilters.h"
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
const int ladders[] = { LadderFilterType, ModernLadderFilterType };

std::vector<float> noise(int length, float amplitude)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> x((size_t) length);
    for (auto& v : x)
        v = uniform(random);
    return x;
}

std::vector<float> run(FilterTopology& t, std::vector<float> x)
{
    t.processBlock(x.data(), (int) x.size());
    return x;
}

float peakOf(const std::vector<float>& x, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

float feedbackOf(FilterTopology& t, int type)
{
    return type == LadderFilterType ? static_cast<LadderFilter&>(t).getFeedback()
                                    : static_cast<ModernLadderFilter&>(t).getFeedback();
}
} // namespace

TEST(LadderFilters, SlopeTwelveIsOnePoleAndInBetweenSlopesBlendNeighbours)
{
    for (int type : ladders)
    {
        // One pole: 6 dB per octave well above the corner (low-pass) and well below it (high-pass).
        auto lp = makeTopology(type, rate, LP, 1000, 0.707f, 0, 12);
        EXPECT_NEAR(topologyGainDb(*lp, 4000, rate, 0.01f) - topologyGainDb(*lp, 8000, rate, 0.01f), 6.0, 1.0) << type;
        auto hp = makeTopology(type, rate, HP, 1000, 0.707f, 0, 12);
        EXPECT_NEAR(topologyGainDb(*hp, 250, rate, 0.01f) - topologyGainDb(*hp, 125, rate, 0.01f), 6.0, 1.0) << type;

        // The pole count only picks outputs, so the loops run alike and 30 dB is the mean of 24 and 36 dB.
        for (int response : { (int) LP, (int) HP, (int) BP })
        {
            const auto x = noise(2048, 0.3f);
            auto two = makeTopology(type, rate, response, 1000, 5, 30, 24);
            auto three = makeTopology(type, rate, response, 1000, 5, 30, 36);
            auto between = makeTopology(type, rate, response, 1000, 5, 30, 30);
            const auto y2 = run(*two, x), y3 = run(*three, x), y = run(*between, x);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(y[i], 0.5f * (y2[i] + y3[i]), 1e-6f) << "ladder " << type << " response " << response;
        }
    }
}

TEST(LadderFilters, FullResonanceSetsTheLoopGainAndTheModernMakeUp)
{
    // Pass-band gain: the input shaper's 0.75 over 1 + loop gain, which the modern ladder makes up again.
    const double shaper = toDb(0.75);
    const struct
    {
        int type;
        float feedback;
        double passBandDb;
    } cases[] = { { LadderFilterType, 3.75f, shaper - toDb(4.75) }, { ModernLadderFilterType, 3.0f, shaper } };

    for (const auto& c : cases)
    {
        auto t = makeTopology(c.type, rate, LP, 1000, 10, 0, 48);
        EXPECT_FLOAT_EQ(feedbackOf(*t, c.type), c.feedback);
        EXPECT_NEAR(topologyGainDb(*t, 30, rate, 0.001f), c.passBandDb, 0.2) << c.type;
    }
}

TEST(LadderFilters, FlatShelfPassesTheInput)
{
    const auto x = noise(4096, 0.5f);
    for (int shelf : { (int) LowShelf, (int) HighShelf, (int) Peak, (int) LsPeakHs })
    {
        auto vintage = makeTopology(LadderFilterType, rate, shelf, 1000, 0.0f, 50, 50);
        EXPECT_EQ(run(*vintage, x), x) << shelf;

        // The modern ladder's resonance is held at 0.707 for shelves, and its make-up stays on.
        auto modern = makeTopology(ModernLadderFilterType, rate, shelf, 1000, 0.0f, 50, 50);
        const auto y = run(*modern, x);
        const float gain = 1.0f + 3.0f * 0.0707f * 0.0707f;
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], x[i] * gain, 1e-6f) << shelf;
    }
    // The combined type loads the low-pass mix, so even a boost leaves the input as it is.
    auto combined = makeTopology(LadderFilterType, rate, LsPeakHs, 1000, 12.0f, 50, 50);
    EXPECT_EQ(run(*combined, x), x);
}

TEST(LadderFilters, NoiseFloorFromSilenceAndNoSelfOscillation)
{
    for (int type : ladders)
    {
        auto t = makeTopology(type, rate, LP, 1000, 10, 0, 48);
        const auto quiet = run(*t, std::vector<float>(48000, 0.0f));
        EXPECT_GT(peakOf(quiet), 0.0f) << type;
        EXPECT_LT(peakOf(quiet), 1e-5f) << type;

        // A loud burst, then 1 s of silence: the resonance rings out instead of sustaining.
        auto x = noise(24000, 1.0f);
        x.resize(24000 + 48000, 0.0f);
        const auto y = run(*t, x);
        EXPECT_GT(peakOf(y), 0.1f);
        EXPECT_LT(peakOf(y, y.size() - 4800), 1e-4f) << type;
    }
}
