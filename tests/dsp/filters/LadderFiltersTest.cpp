#include "dsp/filters/LadderFilters.h"
#include "dsp/filters/PreparedFilter.h"
#include "dsp/filters/ReferenceLadder.h"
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

TEST(LadderFilters, FollowThePlainAlgorithmAcrossTheirRange)
{
    // Loud noise and then silence, from the lowest cutoff to the top one and at the extremes of resonance and
    // drive: wherever the solve converges slowly every step counts, and the output must still be the one the
    // plain algorithm gives.
    struct Setting
    {
        double rate;
        int response;
        float cutoff, resonance, drive, order;
    };
    const Setting settings[] = {
        { 48000.0, LP, 1200, 10, 100, 48 },       { 96000.0, LP, 1200, 10, 100, 48 },
        { 44100.0, LP, 20, 10, 100, 48 },         { 44100.0, LP, 21000, 10, 100, 48 },
        { 192000.0, HP, 80000, 10, 100, 30 },     { 48000.0, BP, 5000, 5, 50, 24 },
        { 48000.0, LP, 15000, 0.707f, 0, 12 },    { 48000.0, Notch, 3000, 10, 100, 48 },
        { 48000.0, LowShelf, 8000, 12, 100, 70 }, { 96000.0, HighShelf, 30000, -12, 100, 20 },
    };

    auto x = noise(6000, 1.0f);
    x.resize(9000, 0.0f);
    for (int type : ladders)
        for (const auto& s : settings)
        {
            auto t = makeTopology(type, s.rate, s.response, s.cutoff, s.resonance, s.drive, s.order);
            ReferenceLadder reference(type == ModernLadderFilterType, s.rate, s.response, s.cutoff, s.resonance,
                                      s.drive, s.order);
            const auto y = run(*t, x);
            float worst = 0.0f;
            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max(worst, std::abs(y[i] - reference.process(x[i])));
            EXPECT_LT(worst, 1e-6f) << "ladder " << type << " at " << s.cutoff << " Hz, " << s.rate << " Hz";
        }
}

TEST(LadderFilters, StereoPairGivesEachChannelWhatALoneInstanceGives)
{
    // The two channels differ in every setting, so channels crossing over would show; the right one also gets
    // a sample that is not a number, which must restart that channel alone.
    auto left = noise(3000, 0.9f), right = noise(3000, 0.4f);
    std::reverse(right.begin(), right.end());
    right[700] = std::numeric_limits<float>::quiet_NaN();

    const struct
    {
        int leftType, rightType;
    } pairs[] = { { LadderFilterType, LadderFilterType },
                  { ModernLadderFilterType, ModernLadderFilterType },
                  { LadderFilterType, ModernLadderFilterType } };
    for (const auto& p : pairs)
    {
        auto makeLeft = [&] { return makeTopology(p.leftType, rate, LP, 900, 10, 100, 48); };
        auto makeRight = [&] { return makeTopology(p.rightType, rate, BP, 4000, 6, 30, 30); };
        auto pairLeft = makeLeft(), pairRight = makeRight(), loneLeft = makeLeft(), loneRight = makeRight();

        auto l = left, r = right;
        pairLeft->processBlockPair(*pairRight, l.data(), r.data(), (int) l.size());
        EXPECT_EQ(l, run(*loneLeft, left)) << p.leftType << " beside " << p.rightType;
        EXPECT_EQ(r, run(*loneRight, right)) << p.leftType << " beside " << p.rightType;
        EXPECT_EQ(r[700], 0.0f);
        EXPECT_GT(peakOf(r, 701), 0.01f);
    }
}
