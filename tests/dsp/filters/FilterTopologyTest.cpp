/*
 * Pins the shared filter maths and the parameter descriptors to known numbers. The first tests
 * call the FilterMath helpers directly, from the Butterworth table and the section layout that
 * reads it to the mix rows, the root table and the saturator curves. The later ones ask topologies
 * for their descriptors and menu names, then build every topology and run a block through it with
 * out-of-range settings. No test hands a filter or a Butterworth table to another, so they can run
 * in any order.
 */
#include "dsp/filters/CreativeFilter.h"
#include "dsp/filters/StateVariableFilters.h"

#include <gtest/gtest.h>

#include <limits>

TEST(FilterTopology, ButterworthRowsHoldTheSectionQs)
{
    FilterMath::ButterworthTable table;
    FilterMath::fillButterworthQ(table);

    // Row n holds the Qs of n cascaded second-order sections in rising order, and the slots past n
    // stay 0. Section k follows 1 / (2 cos((2k + 1) pi / 4n)): for n = 2 the angles are 22.5 and
    // 67.5 degrees, which give 0.5412 and 1.3066.
    EXPECT_EQ(table[0], (std::array<float, 8> {}));
    EXPECT_FLOAT_EQ(table[1][0], 0.70710677f);
    EXPECT_FLOAT_EQ(table[2][0], 0.5411961f);
    EXPECT_FLOAT_EQ(table[2][1], 1.306563f);
    const float row3[] = { 0.5176381f, 0.70710677f, 1.9318523f };
    for (size_t k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(table[3][k], row3[k]);
    EXPECT_EQ(table[3][3], 0.0f);
    EXPECT_FLOAT_EQ(table[5][4], 3.1962261f);
    EXPECT_FLOAT_EQ(table[8][6], 1.7224474f);
    EXPECT_FLOAT_EQ(table[8][7], 5.101149f);
}

TEST(FilterTopology, SlopeMapsToSectionsBoostAndBellQ)
{
    FilterMath::ButterworthTable table;
    FilterMath::fillButterworthQ(table);

    // 18 dB: one full section and a half-wet second, the first Q halfway between the one- and two-section rows.
    const auto slope18 = FilterMath::layoutSections(FilterMath::mapSlope(18, 0.707f, LP).stageCount, table);
    // At 12 dB a section, 18 dB is a stage count of 1.5. Its fraction of 0.5 is both the wet share
    // of the second section and the blend of the first Q, about 0.624.
    EXPECT_EQ(slope18.activeSections, 2);
    EXPECT_FLOAT_EQ(slope18.wet[0], 1.0f);
    EXPECT_NEAR(slope18.wet[1], 0.5f, 1e-6f);
    EXPECT_NEAR(slope18.q[0], 0.5f * (0.70710677f + 0.5411961f), 1e-6f);

    // For shelves a higher slope setting gives fewer stages. Both values fit 8 - 7 * slope / 96:
    // 12 gives 8 - 0.875 = 7.125, and 96 gives 1.
    EXPECT_NEAR(FilterMath::mapSlope(12, 3, LowShelf).stageCount, 7.125f, 1e-5f);
    EXPECT_NEAR(FilterMath::mapSlope(96, 3, HighShelf).stageCount, 1.0f, 1e-5f);
    // For the bell the same range sets the Q, from 0.707 up to 10, and the second argument comes
    // back as the boost in dB. A low-pass has no boost, so it reports 0 whatever that argument is.
    EXPECT_NEAR(FilterMath::mapSlope(12, 3, Peak).peakQ, 0.707f, 1e-5f);
    EXPECT_NEAR(FilterMath::mapSlope(96, 3, Peak).peakQ, 10.0f, 1e-4f);
    EXPECT_EQ(FilterMath::mapSlope(96, 3, Peak).boostDb, 3.0f);
    EXPECT_EQ(FilterMath::mapSlope(24, 3, LP).boostDb, 0.0f);
}

TEST(FilterTopology, MixTablesTreatUnnamedTypesAsLowPass)
{
    const std::array<double, 7> lowPass { 0, 1, 0, 0, 0, 0, 0 };
    // A type without a row of its own, even one as far out as 40, must still yield a usable row:
    // all the weight on the second of the seven entries.
    for (int type : { 0, 1, 8, 12, 40 })
    {
        EXPECT_EQ(FilterMath::fullMixRow(type), lowPass) << type;
        EXPECT_EQ(FilterMath::basicMixRow(type), lowPass) << type;
    }
    // These three types have rows of their own in the full table only; the basic table falls back
    // to low-pass for them.
    for (int type : { 9, 10, 11 })
    {
        EXPECT_NE(FilterMath::fullMixRow(type), lowPass) << type;
        EXPECT_EQ(FilterMath::basicMixRow(type), lowPass) << type;
    }
}

TEST(FilterTopology, NthRootTableSharesAGainOverSections)
{
    // Row n holds the (n + 1)th roots of gains from 0.1 to 20, so that n + 1 equal sections
    // multiply back to the whole gain: 20^(1/8) is about 1.454, and eight such sections give 20
    // again.
    const auto& t = FilterMath::getNthRootTable();
    EXPECT_FLOAT_EQ(t[0][0], 0.1f);
    EXPECT_FLOAT_EQ(t[0][255], 20.0f);
    EXPECT_FLOAT_EQ(t[1][255], std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(t[7][255], std::pow(20.0f, 0.125f));
    // The lookup takes a section count, not a row: 2 reads row 1 and gives 4.472. A count of 0
    // reads the first row, and a gain below 0.1 counts as 0.1.
    EXPECT_FLOAT_EQ(FilterMath::lookupNthRoot(20.0f, 2), std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(FilterMath::lookupNthRoot(0.0f, 0), 0.1f);
}

TEST(FilterTopology, HelpersApproximateTheirFunctions)
{
    // The argument is the cutoff over the sample rate, and the tolerance scales with the result:
    // 0.2 percent of the tangent.
    for (float w : { 0.001f, 0.01f, 0.1f, 0.2f })
        EXPECT_NEAR(FilterMath::prewarpTan(w), std::tan(juce::MathConstants<float>::pi * w),
                    0.002f * std::tan(3.14159f * w));

    // The cutoff of the analog models and ladders is limited to 20 Hz .. 0.48 x rate before the prewarp.
    EXPECT_EQ(FilterMath::prewarpCutoff(5.0f, 48000.0f), FilterMath::prewarpTan(20.0f / 48000.0f));
    // 30000 / 48000 is 0.625, past the tangent's pole at 0.5, where the result would turn
    // negative. Held at 0.48 it is about 15.9.
    EXPECT_EQ(FilterMath::prewarpCutoff(30000.0f, 48000.0f), FilterMath::prewarpTan(0.48f));
    EXPECT_NEAR(FilterMath::exactPrewarpCutoff(30000.0f, 48000.0), std::tan(juce::MathConstants<double>::pi * 0.48),
                1e-6);

    // The saturators' tanh stays within 2e-7 of the library's, from the series near 0 to the saturated ends.
    float worst = 0.0f;
    for (float x = -12.0f; x <= 12.0f; x += 0.00037f)
        worst = std::max(worst, std::abs(FilterMath::fastTanh(x) - std::tanh(x)));
    EXPECT_LT(worst, 2e-7f);
    EXPECT_EQ(FilterMath::fastTanh(0.0f), 0.0f);
    // The absolute bound says little about tiny inputs, where 2e-7 is 0.02 percent of 1e-3, so the
    // slope near 0 is checked as a ratio.
    EXPECT_NEAR(FilterMath::fastTanh(1e-3f) / 1e-3f, 1.0f, 1e-6f);
    // A NaN has to come out as a NaN; turning it into a finite number would hide it from any check
    // on the output.
    EXPECT_TRUE(std::isnan(FilterMath::fastTanh(std::numeric_limits<float>::quiet_NaN())));

    EXPECT_EQ(FilterMath::rationalSoftClip(0.0f), 0.0f);
    EXPECT_NEAR(FilterMath::rationalSoftClip(0.01f), 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ(FilterMath::rationalSoftClip(-2.0f), -FilterMath::rationalSoftClip(2.0f));
    // Unlike tanh, this curve does not settle at a ceiling: it follows the input near 0, yet is
    // below 0.1 for an input of 100.
    EXPECT_LT(FilterMath::rationalSoftClip(100.0f), 0.1f);
}

TEST(FilterTopology, DescriptorSetsAndMenuNames)
{
    // Descriptors can be read from a filter that was never prepared. A slot changes its meaning
    // with the response type, so each lookup needs both.
    LinearSVF linear;
    EXPECT_EQ(linear.getParamMeta(1, Peak).name, "Boost");
    EXPECT_EQ(linear.getParamMeta(1, 8).name, "Res");
    EXPECT_EQ(linear.getParamMeta(2, LP).name, "Spread");
    EXPECT_EQ(linear.getParamMeta(2, LowShelf).tooltip, "Spread\nStereo filter spread for the shelving filter.");

    UnifiedSVF unified;
    const auto drive = unified.getParamMeta(2, LP);
    EXPECT_EQ(drive.name, "Drive");
    EXPECT_EQ(drive.units, "%");
    EXPECT_EQ(drive.skewMidpoint, -1.0f);
    EXPECT_EQ(unified.getParamMeta(2, LsPeakHs).name, "Shape");

    const auto cutoff = linear.getParamMeta(0, LP);
    EXPECT_EQ(cutoff.minValue, 20.0f);
    EXPECT_EQ(cutoff.maxValue, 20000.0f);
    EXPECT_EQ(cutoff.defaultValue, 1000.0f);
    EXPECT_EQ(cutoff.skewMidpoint, 2000.0f);

    const FilterTopology::ParamMeta empty;
    EXPECT_TRUE(empty.name.isEmpty());
    EXPECT_EQ(empty.maxValue, 1.0f);
    EXPECT_EQ(empty.skewMidpoint, -1.0f);

    // The nonlinear characters' own sets: slot, response type, name, default and range end.
    const struct
    {
        int topology, slot, filterType;
        const char* name;
        float defaultValue, maxValue;
    } sets[] = {
        { SaturatedSVFType, 2, LP, "Drive", 25, 100 },
        { SaturatedSVFType, 2, Peak, "Drive", 25, 100 },
        { SaturatedStageSVFType, 2, LowShelf, "Drive", 20, 100 },
        { OberheimFilterType, 2, LowShelf, "Shape", 0, 100 },
        { Korg35FilterType, 3, LP, "Slope", 12, 96 },
        { SallenKeyFilterType, 3, LP, "Saturation", 50, 100 },
        { SallenKeyFilterType, 2, HighShelf, "Shape", 0, 100 },
        { LadderFilterType, 3, LP, "Slope", 12, 48 },
        { ModernLadderFilterType, 2, LowShelf, "Drive", 50, 100 },
        { ModernLadderFilterType, 3, LowShelf, "Shape", 50, 100 },
        { BiquadFilterType, 2, LP, "Gain", 0, 24 },
        { BiquadFilterType, 2, Peak, "Q", 0.707f, 10 },
        { CombResonatorType, 0, LP, "Cutoff", 440, 20000 },
        { CombResonatorType, 3, HighShelf, "Brightness", 100, 100 },
        { AdvancedCombType, 2, LP, "Shape", 1, 10 },
        { AdvancedCombType, 2, LowShelf, "Boost", 0, 24 },
        { MultiPeakFilterType, 2, LP, "Drive", 0, 100 },
        { FormantFilterType, 3, LP, "Slope", 12, 96 },
        { MirrorSVFType, 2, LP, "Center", 50, 75 },
        { SkewedMirrorType, 2, Peak, "Center", 50, 75 },
        { MetamorphFilterType, 2, LsPeakHs, "Shape", 0, 100 },
        { MorphFilterType, 2, LP, "Morph", 0, 100 },
    };
    for (const auto& row : sets)
    {
        const auto meta = CreativeFilter::getParamMetaForType(row.slot, row.topology, row.filterType);
        EXPECT_EQ(meta.name, row.name) << row.topology << " slot " << row.slot;
        EXPECT_EQ(meta.defaultValue, row.defaultValue) << row.topology << " slot " << row.slot;
        EXPECT_EQ(meta.maxValue, row.maxValue) << row.topology << " slot " << row.slot;
    }
    EXPECT_EQ(CreativeFilter::getParamMetaForType(2, SaturatedSVFType, LP).skewMidpoint, 50.0f);
    // For a shelf, slot 1 is a gain, which has to reach below zero to cut as well as boost.
    EXPECT_EQ(CreativeFilter::getParamMetaForType(1, LadderFilterType, LowShelf).minValue, -24.0f);

    // The two menus may name one topology differently. A topology that a menu does not offer gives
    // an empty name, as does an index of -1.
    EXPECT_EQ(getFilterEffectMenuName(LinearSVFType), "Clean");
    EXPECT_EQ(getEqBandMenuName(LinearSVFType), "Modern");
    EXPECT_EQ(getFilterEffectMenuName(SallenKeyFilterType), "Harsh");
    EXPECT_EQ(getEqBandMenuName(SallenKeyFilterType), "Dark");
    EXPECT_TRUE(getFilterEffectMenuName(CleanSVFType).isEmpty());
    EXPECT_TRUE(getEqBandMenuName(MorphFilterType).isEmpty());
    EXPECT_TRUE(getEqBandMenuName(-1).isEmpty());

    for (int type = 0; type < numFilterTopologyTypes; ++type)
        EXPECT_EQ(CreativeFilter::createTopology(type)->supportsMorphTypes(),
                  type == MetamorphFilterType || type == MorphFilterType)
            << type;
}

TEST(FilterTopology, ParametersOutsideTheirRangesStayInsideTheTables)
{
    // Values far outside the descriptors' ranges, as modulation can deliver them (the creative filter lets no
    // value that is not a number through), in each slot of every topology: the output stays finite, and no slot
    // may pick a table row or a loop length from them.
    const std::array<float, 4> valid { 1000.0f, 0.707f, 50.0f, 24.0f };
    for (int type = 0; type < numFilterTopologyTypes; ++type)
        for (int response : { (int) LP, (int) Peak })
            for (size_t slot = 0; slot < 4; ++slot)
                for (float bad : { 1000.0f, -1000.0f, 1e9f, -1e9f })
                {
                    // A new filter for each combination, 32 per topology, keeps the state left by
                    // one bad value from reaching the next.
                    auto t = CreativeFilter::createTopology(type);
                    t->prepare({ 48000.0, 512, 1 });
                    t->setFilterType((FilterType) response);
                    auto p = valid;
                    // Only one slot is replaced at a time, so a failure names the slot
                    // responsible. In slot 0 the value 1000 is the valid cutoff itself.
                    p[slot] = bad;
                    t->forceFullUpdate();
                    t->setFilterParams(p[0], p[1], p[2], p[3]);
                    std::vector<float> x(256, 0.25f);
                    t->processBlock(x.data(), (int) x.size());
                    for (float y : x)
                        ASSERT_TRUE(std::isfinite(y)) << type << " slot " << slot << " value " << bad;
                }
}
