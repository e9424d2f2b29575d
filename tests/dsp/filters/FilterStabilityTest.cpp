#include "dsp/filters/CreativeFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Every topology with every response type, at the corners of its parameter ranges and at each host rate: 1 s of
// full-scale white noise with impulses, then up to 5 s of silence, then a single NaN in a run of noise.
//
// The combs at full feedback ring for minutes at low pitches, and the biquad's q of 0.01 puts a pole at a
// hundredth of its cutoff (0.2 Hz at 20 Hz), whose eight-section cascade swells for 6 s before it decays: far
// beyond any tail the grid can run. They get 10 s of silence, and the silence check becomes a decay check: each of the last five half-second windows holds less energy than the one before. (Energy,
// not the peak: a comb's harmonics decay at their own rates, and as they drift apart the waveform's peak can
// rise a little for a while although every one of them is dying away.)
namespace
{
const int responseTypes[] = { LP, HP, BP, Notch, LowShelf, HighShelf, Peak, LpBpHp, LpNotchHp, LsPeakHs };
const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

struct StabilityCase
{
    int topology, responseType;
    double rate;
    int cutoffIndex;
};

std::vector<StabilityCase> allCases()
{
    std::vector<StabilityCase> cases;
    for (int t = 0; t < numFilterTopologyTypes; ++t)
        for (int r : responseTypes)
            for (double rate : rates)
                for (int cutoff = 0; cutoff < 3; ++cutoff)
                    cases.push_back({ t, r, rate, cutoff });
    return cases;
}

class FilterStability : public testing::TestWithParam<StabilityCase>
{};
} // namespace

TEST_P(FilterStability, StaysBoundedAndDecaysToSilence)
{
    const auto c = GetParam();
    const juce::ScopedNoDenormals noDenormals; // as every processBlock runs
    const auto resonanceMeta = CreativeFilter::getParamMetaForType(1, c.topology, c.responseType);
    const auto driveMeta = CreativeFilter::getParamMetaForType(2, c.topology, c.responseType);
    const auto orderMeta = CreativeFilter::getParamMetaForType(3, c.topology, c.responseType);
    const bool slowTail = c.topology == CombResonatorType || c.topology == AdvancedCombType
                          || c.topology == BiquadFilterType;
    const int noiseLength = (int) c.rate, silenceLength = (slowTail ? 10 : 5) * (int) c.rate;
    const int quietLength = (int) c.rate / 10, windowLength = (int) c.rate / 2;

    std::vector<float> noise((size_t) noiseLength);
    std::mt19937 random(17);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int i = 0; i < noiseLength; ++i)
        noise[(size_t) i] = i % (noiseLength / 4) == 0 ? 1.0f : uniform(random);

    const float cutoffs[] = { 20.0f, 1000.0f, 0.49f * (float) c.rate };
    const float cutoff = cutoffs[c.cutoffIndex];

    for (float resonance : { resonanceMeta.minValue, resonanceMeta.maxValue })
        for (float drive : { driveMeta.minValue, driveMeta.maxValue })
            for (float slope : { orderMeta.minValue, orderMeta.maxValue })
            {
                const auto make = [&] {
                    auto t = CreativeFilter::createTopology(c.topology);
                    t->prepare({ c.rate, 512, 1 });
                    t->reset();
                    t->setFilterType((FilterType) c.responseType);
                    t->forceFullUpdate();
                    t->setFilterParams(cutoff, resonance, drive, slope);
                    return t;
                };
                auto t = make();

                float peak = 0.0f, tail = 0.0f;
                int nonFinite = 0, subnormal = 0, quietRun = 0;
                bool rungOut = false;
                std::vector<double> windowEnergy;
                for (int i = 0; i < noiseLength + silenceLength; ++i)
                {
                    const float y = t->processSample(i < noiseLength ? noise[(size_t) i] : 0.0f);
                    nonFinite += std::isfinite(y) ? 0 : 1;
                    subnormal += std::fpclassify(y) == FP_SUBNORMAL ? 1 : 0;
                    peak = std::max(peak, std::abs(y));
                    if (i >= noiseLength + silenceLength - 64)
                        tail = std::max(tail, std::abs(y));
                    if (i >= noiseLength + silenceLength - 5 * windowLength)
                    {
                        if ((noiseLength + silenceLength - i) % windowLength == 0)
                            windowEnergy.push_back(0.0);
                        windowEnergy.back() += (double) y * (double) y;
                    }

                    // Rung out: below the check level for 0.1 s, two periods of the lowest cutoff. Filters with
                    // an injected noise floor never reach exact silence.
                    quietRun = i >= noiseLength && std::abs(y) < 1e-4f ? quietRun + 1 : 0;
                    if (quietRun > quietLength)
                    {
                        rungOut = true;
                        break;
                    }
                }

                // One NaN, as a host may deliver, through the guarded block path the filter runs on. Afterwards
                // the filter sounds again as a new one would on the same input (some settings are silent).
                std::vector<float> afterNaN(noise.begin(), noise.begin() + quietLength), fresh = afterNaN;
                afterNaN[0] = std::numeric_limits<float>::quiet_NaN();
                fresh[0] = 0.0f;
                t->processBlock(afterNaN.data(), quietLength);
                make()->processBlock(fresh.data(), quietLength);
                const auto sounds = [](const std::vector<float>& x) {
                    return std::any_of(x.end() - 64, x.end(), [](float v) { return v != 0.0f; });
                };
                const bool finiteAfterNaN = std::all_of(afterNaN.begin(), afterNaN.end(),
                                                        [](float v) { return std::isfinite(v); });

                const auto where = testing::Message() << "cutoff " << cutoff << " res " << resonance << " drive "
                                                      << drive << " slope " << slope;
                EXPECT_EQ(nonFinite, 0) << where;
                EXPECT_LT(peak, 1000.0f) << where;
                if (slowTail && ! rungOut)
                {
                    for (size_t w = 1; w < windowEnergy.size(); ++w)
                        EXPECT_LT(windowEnergy[w], windowEnergy[w - 1]) << "window " << w << " grew, " << where;
                }
                else
                {
                    EXPECT_LT(tail, 1e-4f) << where;
                }
                EXPECT_EQ(subnormal, 0) << where;
                EXPECT_TRUE(finiteAfterNaN && sounds(afterNaN) == sounds(fresh)) << "a NaN latched, " << where;
            }
}

INSTANTIATE_TEST_SUITE_P(AllTopologies, FilterStability, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<StabilityCase>& param) {
                             return "Topology" + std::to_string(param.param.topology) + "_Type"
                                    + std::to_string(param.param.responseType) + "_"
                                    + std::to_string((int) param.param.rate) + "_Cutoff"
                                    + std::to_string(param.param.cutoffIndex);
                         });
