#include "dsp/filters/SaturatedStateVariableFilters.h"
#include "dsp/filters/PreparedFilter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Meters;
using namespace Signals;

namespace
{
constexpr double rate = 48000.0;

SaturatedSVF& asAnalog(std::unique_ptr<FilterTopology>& t) { return static_cast<SaturatedSVF&>(*t); }
SaturatedStageSVF& asWarm(std::unique_ptr<FilterTopology>& t) { return static_cast<SaturatedStageSVF&>(*t); }
} // namespace

TEST(SaturatedSVF, DriveSetsTheSaturatorGain)
{
    auto t = makeTopology(SaturatedSVFType, rate, LP, 1000, 0.707f, 0, 12);
    EXPECT_EQ(asAnalog(t).getDriveGain(), 1.0); // drive 0 still saturates
    t->setFilterParams(1000, 0.707f, 100, 12);
    EXPECT_DOUBLE_EQ(asAnalog(t).getDriveGain(), 11.0);
}

TEST(SaturatedSVF, EveryInstanceDrawsItsOwnToleranceWithinOnePointFivePercent)
{
    SaturatedSVF a, b;
    a.seedTolerances(1);
    b.seedTolerances(2);
    SaturatedSVF unseeded1, unseeded2; // as the left, right and display instances are built

    bool seededDiffer = false, unseededDiffer = false;
    for (int k = 0; k < 8; ++k)
    {
        for (const auto* t : { &a, &b, &unseeded1, &unseeded2 })
        {
            EXPECT_GE(t->getTolerance(k), 0.985f);
            EXPECT_LE(t->getTolerance(k), 1.015f);
        }
        seededDiffer |= a.getTolerance(k) != b.getTolerance(k);
        unseededDiffer |= unseeded1.getTolerance(k) != unseeded2.getTolerance(k);
    }
    EXPECT_TRUE(seededDiffer);
    EXPECT_TRUE(unseededDiffer);

    // The section frequency carries it, so the drawn curves differ too, by no more than the tolerances allow.
    for (auto* t : { &a, &b })
    {
        t->prepare({ rate, 512, 1 });
        t->setFilterType(LP);
        t->setFilterParams(1000, 0.707f, 0, 12);
    }
    const float nominal = FilterMath::prewarpTan(1000.0f / (float) rate);
    EXPECT_NEAR(a.stageG[0] / nominal, 1.0f, 0.015f);
    EXPECT_NEAR(b.stageG[0] / nominal, 1.0f, 0.015f);
    EXPECT_NE(a.getMagnitudeForFrequency(5000, (float) rate), b.getMagnitudeForFrequency(5000, (float) rate));
}

TEST(SaturatedSVF, QuietSignalsFollowTheDrawnCurve)
{
    // -60 dBFS keeps the tanh linear; the curve is that of the linearised filter.
    struct Case
    {
        int type;
        float resonance;
    };
    for (const auto c : { Case { LP, 0.707f }, Case { Peak, 12.0f }, Case { LowShelf, 6.0f } })
        for (double frequency : { 100.0, 1000.0, 5000.0 })
        {
            auto t = makeTopology(SaturatedSVFType, rate, c.type, 1000, c.resonance, 0, 12);
            EXPECT_NEAR(topologyGainDb(*t, frequency, rate, 0.001f), drawnDb(*t, frequency, rate), 1.0)
                << "type " << c.type << " at " << frequency << " Hz";
        }

    auto bell = makeTopology(SaturatedSVFType, rate, Peak, 1000, 12.0f, 0, 12);
    EXPECT_NEAR(topologyGainDb(*bell, 1000, rate, 0.001f), 12.0, 1.0);
}

TEST(SaturatedSVF, CombinedShelfTypePlaysAsALowPassWithoutPeak)
{
    auto t = makeTopology(SaturatedSVFType, rate, LsPeakHs, 1000, 10.0f, 0, 12);
    const double low = topologyGainDb(*t, 100, rate, 0.01f);
    EXPECT_LT(topologyGainDb(*t, 1000, rate, 0.01f), low);
    EXPECT_LT(topologyGainDb(*t, 5000, rate, 0.01f), low - 20.0);
}

TEST(SaturatedStageSVF, SilenceStaysExactAndANaNLeavesNoState)
{
    auto t = makeTopology(SaturatedStageSVFType, rate, LP, 1000, 0.707f, 100, 48);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(t->processSample(0.0f), 0.0f) << i; // the bias is taken off and the blockers start at 0

    for (int i = 0; i < 480; ++i)
        t->processSample(0.5f);
    EXPECT_EQ(t->processSample(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_TRUE(asWarm(t).statesAreZero());
    EXPECT_EQ(t->processSample(0.0f), 0.0f);
}

TEST(SaturatedStageSVF, DriveIsSharedOverTheSectionsFromTheFirstUpdate)
{
    // A fresh instance at slope 96 and full drive, as the creative filter builds it: one parameter call.
    auto t = makeTopology(SaturatedStageSVFType, rate, LP, 1000, 0.707f, 100, 96);
    EXPECT_EQ(asWarm(t).getActiveSections(), 8);
    EXPECT_FLOAT_EQ(asWarm(t).getDriveScale(), 0.125f);
    EXPECT_DOUBLE_EQ(asWarm(t).getDriveGain(), 2.25);

    t->setFilterParams(1000, 0.707f, 100, 96);
    EXPECT_DOUBLE_EQ(asWarm(t).getDriveGain(), 2.25);
}

TEST(SaturatedStageSVF, UnitDcSettlesAtTheShapersImageBeforeTheBlocker)
{
    // One low-pass section at drive 0: the section passes DC, the biased shaper maps 1 to clip(1.5) - clip(0.5).
    auto t = makeTopology(SaturatedStageSVFType, rate, LP, 1000, 0.707f, 0, 12);
    float out = 0.0f;
    for (int i = 0; i < 480; ++i)
        out = t->processSample(1.0f);
    const double beforeBlocker = (double) out + asWarm(t).getDcBlockerState(0);
    EXPECT_NEAR(beforeBlocker, 0.374, 0.005);

    // The blocker then takes it away.
    for (int i = 0; i < 48000; ++i)
        out = t->processSample(1.0f);
    EXPECT_LT(std::abs(out), 1e-6f);
}
