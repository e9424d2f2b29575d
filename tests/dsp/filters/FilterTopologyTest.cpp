#include "dsp/filters/CreativeFilter.h"
#include "dsp/filters/StateVariableFilters.h"

#include <gtest/gtest.h>

TEST(FilterTopology, ButterworthRowsHoldTheSectionQs)
{
    FilterMath::ButterworthTable table;
    FilterMath::fillButterworthQ(table);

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
    EXPECT_EQ(slope18.activeSections, 2);
    EXPECT_FLOAT_EQ(slope18.wet[0], 1.0f);
    EXPECT_NEAR(slope18.wet[1], 0.5f, 1e-6f);
    EXPECT_NEAR(slope18.q[0], 0.5f * (0.70710677f + 0.5411961f), 1e-6f);

    EXPECT_NEAR(FilterMath::mapSlope(12, 3, LowShelf).stageCount, 7.125f, 1e-5f);
    EXPECT_NEAR(FilterMath::mapSlope(96, 3, HighShelf).stageCount, 1.0f, 1e-5f);
    EXPECT_NEAR(FilterMath::mapSlope(12, 3, Peak).peakQ, 0.707f, 1e-5f);
    EXPECT_NEAR(FilterMath::mapSlope(96, 3, Peak).peakQ, 10.0f, 1e-4f);
    EXPECT_EQ(FilterMath::mapSlope(96, 3, Peak).boostDb, 3.0f);
    EXPECT_EQ(FilterMath::mapSlope(24, 3, LP).boostDb, 0.0f);
}

TEST(FilterTopology, MixTablesTreatUnnamedTypesAsLowPass)
{
    const std::array<double, 7> lowPass { 0, 1, 0, 0, 0, 0, 0 };
    for (int type : { 0, 1, 8, 12, 40 })
    {
        EXPECT_EQ(FilterMath::fullMixRow(type), lowPass) << type;
        EXPECT_EQ(FilterMath::basicMixRow(type), lowPass) << type;
    }
    for (int type : { 9, 10, 11 })
    {
        EXPECT_NE(FilterMath::fullMixRow(type), lowPass) << type;
        EXPECT_EQ(FilterMath::basicMixRow(type), lowPass) << type;
    }
}

TEST(FilterTopology, NthRootTableSharesAGainOverSections)
{
    const auto& t = FilterMath::getNthRootTable();
    EXPECT_FLOAT_EQ(t[0][0], 0.1f);
    EXPECT_FLOAT_EQ(t[0][255], 20.0f);
    EXPECT_FLOAT_EQ(t[1][255], std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(t[7][255], std::pow(20.0f, 0.125f));
    EXPECT_FLOAT_EQ(FilterMath::lookupNthRoot(20.0f, 2), std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(FilterMath::lookupNthRoot(0.0f, 0), 0.1f);
}

TEST(FilterTopology, HelpersApproximateTheirFunctions)
{
    for (float w : { 0.001f, 0.01f, 0.1f, 0.2f })
        EXPECT_NEAR(FilterMath::prewarpTan(w), std::tan(juce::MathConstants<float>::pi * w),
                    0.002f * std::tan(3.14159f * w));

    EXPECT_EQ(FilterMath::rationalSoftClip(0.0f), 0.0f);
    EXPECT_NEAR(FilterMath::rationalSoftClip(0.01f), 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ(FilterMath::rationalSoftClip(-2.0f), -FilterMath::rationalSoftClip(2.0f));
    EXPECT_LT(FilterMath::rationalSoftClip(100.0f), 0.1f);
}

TEST(FilterTopology, DescriptorSetsAndMenuNames)
{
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

    EXPECT_EQ(getFilterEffectMenuName(LinearSVFType), "Clean");
    EXPECT_EQ(getEqBandMenuName(LinearSVFType), "Modern");
    EXPECT_EQ(getFilterEffectMenuName(SallenKeyFilterType), "Harsh");
    EXPECT_EQ(getEqBandMenuName(SallenKeyFilterType), "Dark");
    EXPECT_TRUE(getFilterEffectMenuName(CleanSVFType).isEmpty());
    EXPECT_TRUE(getEqBandMenuName(MorphFilterType).isEmpty());
    EXPECT_TRUE(getEqBandMenuName(-1).isEmpty());
}
