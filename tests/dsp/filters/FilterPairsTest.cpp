#include "PreparedFilter.h"

#include "dsp/filters/AnalogModelFilters.h"
#include "dsp/filters/SaturatedStateVariableFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

std::vector<float> noise(int length, float amplitude, unsigned seed)
{
    juce::Random random((juce::int64) seed);
    std::vector<float> x((size_t) length);
    for (auto& v : x)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

std::vector<float> run(FilterTopology& t, std::vector<float> x)
{
    t.processBlock(x.data(), (int) x.size());
    return x;
}

struct Setting
{
    int type;
    float cutoff, resonance, drive, order;
};

// A topology as makeTopology builds it; the analog section's component tolerances drawn from a given seed,
// so that two instances can be the same filter.
std::unique_ptr<FilterTopology> make(int topology, const Setting& s, juce::int64 toleranceSeed = 1)
{
    auto t = makeTopology(topology, rate, s.type, s.cutoff, s.resonance, s.drive, s.order);
    if (auto* analog = dynamic_cast<SaturatedSVF*>(t.get()))
    {
        analog->seedTolerances(toleranceSeed);
        t->forceFullUpdate();
        t->setFilterParams(s.cutoff, s.resonance, s.drive, s.order);
    }
    return t;
}

double relativeRmsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0.0, p = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        d += ((double) a[i] - (double) b[i]) * ((double) a[i] - (double) b[i]);
        p += (double) b[i] * (double) b[i];
    }
    return std::sqrt(d / p);
}
} // namespace

TEST(FilterPairs, EachChannelOfAStereoPairSoundsAsALoneInstance)
{
    // The characters that run both channels in one pass. The two channels differ in every setting, so
    // channels crossing over would show; the right one also gets a sample that is not a number, which must
    // restart that channel alone.
    auto left = noise(3000, 0.9f, 5), right = noise(3000, 0.4f, 6);
    std::reverse(right.begin(), right.end());
    right[700] = std::numeric_limits<float>::quiet_NaN();

    const int topologies[] = { CleanSVFType,       LinearSVFType,    SaturatedSVFType,   SaturatedStageSVFType,
                               OberheimFilterType, Korg35FilterType, SallenKeyFilterType };
    const Setting leftSetting { LP, 900.0f, 3.0f, 80.0f, 48.0f }, rightSetting { BP, 4000.0f, 1.5f, 30.0f, 24.0f };
    for (const int topology : topologies)
    {
        SCOPED_TRACE(topology);
        auto pairLeft = make(topology, leftSetting, 1), pairRight = make(topology, rightSetting, 2);
        auto loneLeft = make(topology, leftSetting, 1), loneRight = make(topology, rightSetting, 2);

        auto l = left, r = right;
        pairLeft->processBlockPair(*pairRight, l.data(), r.data(), (int) l.size());
        EXPECT_EQ(l, run(*loneLeft, left));
        EXPECT_EQ(r, run(*loneRight, right));
        EXPECT_EQ(r[700], 0.0f);
        EXPECT_GT(*std::max_element(r.begin() + 701, r.end()), 0.001f) << "the right channel plays on";
    }
}

TEST(NewtonSolves, StoppingOnceSettledLeavesTheOutputWithinAHundredDecibels)
{
    // Quiet (the saturators barely bend, one step settles), hot (full drive at full scale) and a resonant
    // band-pass between, each against the same filter taking all of its steps every sample.
    const struct
    {
        int topology;
        Setting setting;
        float amplitude;
    } cases[] = {
        { SaturatedSVFType, { LP, 1200.0f, 0.707f, 25.0f, 96.0f }, 0.001f },
        { SaturatedSVFType, { LP, 1200.0f, 0.707f, 100.0f, 96.0f }, 1.0f },
        { SaturatedSVFType, { BP, 3000.0f, 3.0f, 60.0f, 48.0f }, 0.3f },
        { OberheimFilterType, { LP, 1200.0f, 0.707f, 0.0f, 96.0f }, 0.001f },
        { OberheimFilterType, { LP, 1200.0f, 0.707f, 100.0f, 96.0f }, 1.0f },
        { OberheimFilterType, { HP, 3000.0f, 5.0f, 50.0f, 48.0f }, 0.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.topology) + " at amplitude " + juce::String(c.amplitude));
        auto settled = make(c.topology, c.setting), exhaustive = make(c.topology, c.setting);
        if (auto* analog = dynamic_cast<SaturatedSVF*>(exhaustive.get()))
            analog->setNewtonStepsForTest(SaturatedSVF::maxNewtonSteps, false);
        if (auto* oberheim = dynamic_cast<OberheimFilter*>(exhaustive.get()))
            oberheim->setNewtonStepsForTest(OberheimFilter::maxNewtonSteps, false);

        const auto x = noise(48000, c.amplitude, 9);
        EXPECT_LT(relativeRmsDifference(run(*settled, x), run(*exhaustive, x)), 1.0e-5);
    }
}
