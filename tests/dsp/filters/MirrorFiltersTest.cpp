#include "dsp/filters/MirrorFilters.h"
#include "dsp/filters/PreparedFilter.h"
#include "framework/util/ValueRanges.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
template <typename Topology>
std::unique_ptr<Topology> make(double rate, int type, float cutoff, float resonance, float center, float order)
{
    auto t = std::make_unique<Topology>();
    t->prepare({ rate, 512, 1 });
    t->setFilterType((FilterType) type);
    t->setFilterParams(cutoff, resonance, center, order);
    return t;
}
} // namespace

TEST(MirrorFilters, CutoffIsMirroredAboutTheCentreOnTheMelAxis)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        // 800 Hz is the middle of the axis once 0.49 fs reaches 20 kHz: both chains run at the cutoff.
        auto middle = make<MirrorSVF>(rate, LP, 800, 0.707f, 50, 12);
        EXPECT_NEAR(middle->getGainB(), middle->getGainA(), 1e-3f * middle->getGainA()) << rate;
    }
    for (double rate : { 32000.0, 48000.0 })
    {
        const auto fs = (float) rate;
        auto bottom = make<MirrorSVF>(rate, LP, 20, 0.707f, 50, 12);
        const float top = std::min(20000.0f, 0.49f * fs);
        EXPECT_NEAR(bottom->getGainB(), FilterMath::prewarpTan(top / fs), 1e-3f) << rate;
    }

    // Off-centre, the mirrored frequency sits as far above the centre on the axis as the cutoff sits below.
    auto low = make<MirrorSVF>(48000.0, HP, 300, 0.707f, 60, 12);
    const float centre = 0.6f, p = convertSpectrumNormalized_Mel(20, 20000, 300);
    const float mirrored = convertSpectrumFullRange_Mel(20, 20000, 2.0f * centre - p);
    EXPECT_NEAR(low->getGainB(), FilterMath::prewarpTan(mirrored / 48000.0f), 1e-4f);
}

TEST(MirrorFilters, SkewedWeightsFollowTheCutoffAcrossTheAxis)
{
    constexpr double rate = 48000.0;
    auto bottom = make<SkewedMirror>(rate, LP, 20, 0.707f, 50, 12);
    EXPECT_FLOAT_EQ(bottom->getWeightA(), 1.0f);
    EXPECT_FLOAT_EQ(bottom->getWeightB(), 0.0f);
    auto top = make<SkewedMirror>(rate, LP, 0.49f * (float) rate, 0.707f, 50, 12);
    EXPECT_NEAR(top->getWeightA(), 0.0f, 1e-6f);
    EXPECT_NEAR(top->getWeightB(), 1.0f, 1e-6f);
}

TEST(MirrorFilters, SkewedShelfBoostStaysWithin24dB)
{
    // The skewed mirror reads its boost on the 0.1 .. 10 resonance scale; the shelf set's +24 would be +92 dB.
    for (float boost : { 10.0f, 24.0f })
    {
        // At the bottom of the axis chain A alone is heard: a high shelf at 20 Hz.
        auto t = make<SkewedMirror>(48000.0, HighShelf, 20, boost, 50, 12);
        EXPECT_NEAR(topologyGainDb(*t, 2000, 48000.0, 0.01f), 24.0, 0.5) << boost;
    }
}

TEST(MirrorFilters, FractionalSlopeAndPeakQuality)
{
    constexpr double rate = 48000.0;
    // 30 dB: two full stages and a third at (Q^0.5 - 1) / (Q - 1) of its own Q.
    auto t = make<MirrorSVF>(rate, LP, 1000, 0.707f, 50, 30);
    FilterMath::ButterworthTable bq;
    FilterMath::fillButterworthQ(bq);
    const float r = std::pow(10.0f, (1.2f * 0.0707f + 0.150515f) / 2.5f), q = r * bq[3][2];
    EXPECT_EQ(t->getStageMix(1), 1.0f);
    EXPECT_NEAR(t->getStageMix(2), (std::sqrt(q) - 1.0f) / (q - 1.0f), 1e-5f);
    EXPECT_EQ(t->getStageMix(3), 0.0f);

    // A +12 dB bell at 12 dB: one stage, Q widened by 10^0.3.
    for (int topology : { (int) MirrorSVFType, (int) SkewedMirrorType })
    {
        const float boost = topology == MirrorSVFType ? 12.0f : (12.0f + 24.0f) * 9.9f / 48.0f + 0.1f;
        auto bell = makeTopology(topology, rate, Peak, 1000, boost, 50, 12);
        EXPECT_NEAR(topologyGainDb(*bell, 1000, rate, 0.1f), drawnDb(*bell, 1000, rate), 0.5) << topology;
        EXPECT_GT(topologyGainDb(*bell, 1000, rate, 0.1f), 3.0) << topology;
    }
    auto bell = make<MirrorSVF>(rate, Peak, 1000, 12, 50, 12);
    EXPECT_NEAR(bell->getRunningPeakQ(), 1.41f, 0.01f);
    EXPECT_EQ(bell->getStageMix(1), 0.0f);
}

TEST(MirrorFilters, NonFiniteInputResetsToSilence)
{
    for (int topology : { (int) MirrorSVFType, (int) SkewedMirrorType })
    {
        auto t = makeTopology(topology, 48000.0, LP, 1000, 2, 50, 48);
        for (int i = 0; i < 1000; ++i)
            t->processSample(0.5f);
        EXPECT_EQ(t->processSample(std::numeric_limits<float>::quiet_NaN()), 0.0f);
        EXPECT_EQ(t->processSample(0.0f), 0.0f) << "states were not cleared, " << topology;
    }
}
