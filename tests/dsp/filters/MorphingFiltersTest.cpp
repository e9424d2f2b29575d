/*
 * Checks two filters that move between responses, one blending low, band and high outputs by
 * cutoff and one sliding a boost by its third parameter. Most tests build a settled instance with
 * one parameter call, then either read its mix weights and stage counts or measure its gain with a
 * sine. The remaining tests cover the table that maps a cutoff to its place on the axis and what a
 * NaN leaves behind.
 */
#include "dsp/filters/MorphingFilters.h"
#include "dsp/filters/PreparedFilter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double rate = 48000.0;

template <typename Topology>
std::unique_ptr<Topology> make(int type, float cutoff, float resonance, float third, float order)
{
    // forceFullUpdate comes before the parameters so that this single call also applies the type
    // and slope, which otherwise wait for a slow update.
    auto t = std::make_unique<Topology>();
    t->prepare({ rate, 512, 1 });
    t->setFilterType((FilterType) type);
    t->forceFullUpdate();
    t->setFilterParams(cutoff, resonance, third, order);
    return t;
}
} // namespace

TEST(MorphingFilters, MelPositionTableSpansTheAxis)
{
    EXPECT_FLOAT_EQ(convertHzToMelProportional(20), 0.0f);
    EXPECT_NEAR(convertHzToMelProportional(800), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(convertHzToMelProportional(20000), 1.0f);
    // Frequencies outside 20 Hz to 20 kHz are held at the ends, even negative ones.
    EXPECT_FLOAT_EQ(convertHzToMelProportional(-5), 0.0f);
    EXPECT_FLOAT_EQ(convertHzToMelProportional(40000), 1.0f);
}

TEST(MorphingFilters, MetamorphBlendFollowsTheCutoff)
{
    auto middle = make<MetamorphFilter>(LpBpHp, 800, 0.707f, 0, 12);
    EXPECT_NEAR(middle->outputMix[1], 0.5, 0.02);
    EXPECT_NEAR(middle->outputMix[2], 1.0, 0.02);
    EXPECT_NEAR(middle->outputMix[3], 0.5, 0.02);

    // The weights are compared exactly, so the blend must have fully arrived at one side by 140 Hz
    // and 3700 Hz and stay there beyond.
    const struct
    {
        float cutoff;
        double lp, hp;
    } ends[] = { { 100, 0, 1 }, { 140, 0, 1 }, { 3700, 1, 0 }, { 10000, 1, 0 } };
    for (const auto& e : ends)
    {
        auto t = make<MetamorphFilter>(LpNotchHp, e.cutoff, 0.707f, 0, 12);
        EXPECT_EQ(t->outputMix[1], e.lp) << e.cutoff;
        EXPECT_EQ(t->outputMix[3], e.hp) << e.cutoff;
    }
}

TEST(MorphingFilters, MorphMovesTheBoostFromLowShelfThroughPeakToHighShelf)
{
    // With the cutoff at 1 kHz, each probe sits where only the expected shape gives the full 12
    // dB.
    const struct
    {
        float morph;
        double where;
    } cases[] = { { 0, 50 }, { 50, 1000 }, { 100, 15000 } };
    for (const auto& c : cases)
    {
        auto t = make<MorphFilter>(LsPeakHs, 1000, 12, c.morph, 12);
        EXPECT_NEAR(topologyGainDb(*t, c.where, rate, 0.1f), 12.0, 0.5) << "morph " << c.morph;
    }
}

TEST(MorphingFilters, SlopeSetsActiveStagesWithAPartialLastOne)
{
    for (int topology : { (int) MetamorphFilterType, (int) MorphFilterType })
    {
        // 18 dB at 12 dB a stage is 1.5 stages: two run, and the second is mixed in by half.
        auto t = makeTopology(topology, rate, LP, 1000, 0.707f, 0, 18);
        const auto stagesOf = [&](FilterTopology& f) {
            return topology == MorphFilterType ? static_cast<MorphFilter&>(f).getActiveStages()
                                               : static_cast<MetamorphFilter&>(f).getActiveStages();
        };
        const auto mixOf = [&](FilterTopology& f, int k) {
            return topology == MorphFilterType ? static_cast<MorphFilter&>(f).getStageMix(k)
                                               : static_cast<MetamorphFilter&>(f).getStageMix(k);
        };
        EXPECT_EQ(stagesOf(*t), 2) << topology;
        EXPECT_NEAR(mixOf(*t, 1), 0.5f, 1e-5f) << topology;
        auto one = makeTopology(topology, rate, LP, 1000, 0.707f, 0, 12);
        EXPECT_EQ(stagesOf(*one), 1) << topology;

        // A slope change reaches the stages at the next slow update, within 64 parameter updates.
        for (int i = 0; i < 64; ++i)
            one->setFilterParams(1000, 0.707f, 0, 96);
        EXPECT_EQ(stagesOf(*one), 8) << topology;
    }
}

TEST(MorphingFilters, NonFiniteInput)
{
    // Metamorph restarts from silence itself; Morph leaves it to the block guard every topology runs under.
    auto metamorph = make<MetamorphFilter>(LP, 1000, 2, 0, 48);
    // Charges the states, so that a zero output after the NaN proves they were cleared.
    for (int i = 0; i < 100; ++i)
        metamorph->processSample(0.5f);
    EXPECT_EQ(metamorph->processSample(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(metamorph->processSample(0.0f), 0.0f);

    auto morph = make<MorphFilter>(LP, 1000, 2, 0, 48);
    std::vector<float> block(64, 0.5f);
    block[10] = std::numeric_limits<float>::quiet_NaN();
    // With zeros after the NaN, a non-zero block[11] could come only from leftover state.
    std::fill(block.begin() + 11, block.end(), 0.0f);
    morph->processBlock(block.data(), (int) block.size());
    EXPECT_EQ(block[10], 0.0f);
    EXPECT_EQ(block[11], 0.0f) << "the guard did not reset the states";
}
