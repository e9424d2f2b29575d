#include "dsp/filters/CreativeFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Every implemented topology with every response type, at the corners of its parameter ranges and at each host
// rate: 1 s of full-scale white noise with impulses, then up to 5 s of silence, then a single NaN in a run of
// noise. Add a topology to the list when its class lands.
namespace
{
const int implementedTopologies[] = { CleanSVFType,           SaturatedSVFType, SaturatedStageSVFType, UnifiedSVFType,
                                      OberheimFilterType,     Korg35FilterType, SallenKeyFilterType,   LadderFilterType,
                                      ModernLadderFilterType, LinearSVFType };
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
    for (int t : implementedTopologies)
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
    const int noiseLength = (int) c.rate, silenceLength = 5 * (int) c.rate, quietLength = (int) c.rate / 10;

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
                auto t = CreativeFilter::createTopology(c.topology);
                t->prepare({ c.rate, 512, 1 });
                t->reset();
                t->setFilterType((FilterType) c.responseType);
                t->forceFullUpdate();
                t->setFilterParams(cutoff, resonance, drive, slope);

                float peak = 0.0f, tail = 0.0f;
                int nonFinite = 0, subnormal = 0, quietRun = 0;
                for (int i = 0; i < noiseLength + silenceLength; ++i)
                {
                    const float y = t->processSample(i < noiseLength ? noise[(size_t) i] : 0.0f);
                    nonFinite += std::isfinite(y) ? 0 : 1;
                    subnormal += std::fpclassify(y) == FP_SUBNORMAL ? 1 : 0;
                    peak = std::max(peak, std::abs(y));
                    if (i >= noiseLength + silenceLength - 64)
                        tail = std::max(tail, std::abs(y));

                    // Rung out: below the check level for 0.1 s, two periods of the lowest cutoff. Filters with
                    // an injected noise floor never reach exact silence.
                    quietRun = i >= noiseLength && std::abs(y) < 1e-4f ? quietRun + 1 : 0;
                    if (quietRun > quietLength)
                        break;
                }

                // One NaN, as a host may deliver, through the guarded block path the filter runs on.
                std::vector<float> afterNaN(noise.begin(), noise.begin() + quietLength);
                afterNaN[0] = std::numeric_limits<float>::quiet_NaN();
                t->processBlock(afterNaN.data(), quietLength);
                const bool finiteAfterNaN = std::all_of(afterNaN.begin(), afterNaN.end(),
                                                        [](float v) { return std::isfinite(v); });
                const bool soundsAfterNaN = std::any_of(afterNaN.end() - 64, afterNaN.end(),
                                                        [](float v) { return v != 0.0f; });

                const auto where = testing::Message() << "cutoff " << cutoff << " res " << resonance << " drive "
                                                      << drive << " slope " << slope;
                EXPECT_EQ(nonFinite, 0) << where;
                EXPECT_LT(peak, 1000.0f) << where;
                EXPECT_LT(tail, 1e-4f) << where;
                EXPECT_EQ(subnormal, 0) << where;
                EXPECT_TRUE(finiteAfterNaN && soundsAfterNaN) << "a NaN latched, " << where;
            }
}

INSTANTIATE_TEST_SUITE_P(AllTopologies, FilterStability, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<StabilityCase>& param) {
                             return "Topology" + std::to_string(param.param.topology) + "_Type"
                                    + std::to_string(param.param.responseType) + "_"
                                    + std::to_string((int) param.param.rate) + "_Cutoff"
                                    + std::to_string(param.param.cutoffIndex);
                         });
