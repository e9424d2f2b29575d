/*
 * Checks a four-band equaliser by its static rules for corners and gains, by the sound it gives
 * back and by its band split alone. The expected magnitudes come from an independent formula: a
 * split at the middle corner, then one further split on each side. Two helpers take measurements,
 * one with a steady tone at a single frequency, the other as an impulse response that responseDb
 * then evaluates at chosen frequencies. Two tests call prepareToPlay and the processing methods
 * themselves; the others go through EffectHarness.
 */
#include "effects/dynamics/MultiBandEQ.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
using EQ = MultiBandEQProcessor;

void setGains(EQ& eq, float low, float mid, float midHi, float hi)
{
    eq.getMidiParam(EQ::lowIndex)->setParamValue(low);
    eq.getMidiParam(EQ::midIndex)->setParamValue(mid);
    eq.getMidiParam(EQ::midHiIndex)->setParamValue(midHi);
    eq.getMidiParam(EQ::hiIndex)->setParamValue(hi);
}

// The gain in dB of a steady stereo sine through the effect, measured over its last 0.1 s of 0.4 s.
double toneGainDb(EQ& eq, double hz, double rate)
{
    EffectHarness harness(eq);
    harness.prepare(rate, 512);
    const auto y = harness.render((int) (0.4 * rate), [&](juce::AudioBuffer<float>& b, int index) {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // The phase comes from the absolute sample number, index * 512 + i, so the 512 has to
            // match the block size given to prepare.
            const float v = 0.5f * (float) std::sin(2.0 * pi * hz * (double) (index * 512 + i) / rate);
            b.setSample(0, i, v);
            b.setSample(1, i, v);
        }
    });
    return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.1) / 0.5);
}

// The impulse response through the whole pipeline once its opening fade is over.
std::vector<float> impulseResponse(EQ& eq, double rate, int length)
{
    EffectHarness harness(eq);
    harness.prepare(rate, 512);
    harness.processBlocks((int) (0.2 * rate / 512));
    return harness.render(length, [](juce::AudioBuffer<float>& b, int index) {
        b.clear();
        if (index == 0)
        {
            b.setSample(0, 0, 1.0f);
            b.setSample(1, 0, 1.0f);
        }
    });
}

double responseDb(const std::vector<float>& h, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    // A Fourier sum at a single frequency: w turns by one fixed angle per sample, so hz need not
    // fall on an FFT bin. The input was a unit impulse, so the magnitude is the gain itself.
    const std::complex<double> step = std::polar(1.0, -2.0 * pi * hz / rate);
    std::complex<double> w = 1.0;
    for (float v : h)
    {
        sum += (double) v * w;
        w *= step;
    }
    return Meters::toDb(std::abs(sum));
}

// A Linkwitz-Riley pair through the bilinear transform: the low-pass and high-pass magnitudes at hz.
struct Pair
{
    double lp, hp;
};
Pair linkwitzRiley(double hz, double corner, double rate)
{
    // The ratio of tangents carries the frequency warping of the bilinear transform. At the corner
    // r is 1 and both outputs are 0.5, that is -6.02 dB; the two magnitudes add up to 1 at any
    // frequency.
    const double r = std::tan(pi * hz / rate) / std::tan(pi * corner / rate);
    const double r4 = r * r * r * r;
    return { 1.0 / (1.0 + r4), r4 / (1.0 + r4) };
}
} // namespace

TEST(MultiBandEQ, CrossoverPointsAreHeldApartAndInRange)
{
    struct Case
    {
        float low, high, lo, hi;
    };
    // The low corner is held within 20 to 18000 Hz, then the high one between low + 10 and 20000.
    // So 1000 and 300 give 1000 and 1010, and 5 and 25 give 20 and 30. NaN ends at the lower bound
    // of each.
    const Case cases[] = { { 200.0f, 8000.0f, 200.0f, 8000.0f },       { 1000.0f, 300.0f, 1000.0f, 1010.0f },
                           { 19000.0f, 20000.0f, 18000.0f, 20000.0f }, { 5.0f, 25.0f, 20.0f, 30.0f },
                           { 200.0f, 30000.0f, 200.0f, 20000.0f },     { NAN, NAN, 20.0f, 30.0f } };
    for (const auto& c : cases)
    {
        const auto x = EQ::crossoverFrequencies(c.low, c.high);
        EXPECT_FLOAT_EQ(x.lo, c.lo) << c.low;
        EXPECT_FLOAT_EQ(x.hi, c.hi) << c.high;
        EXPECT_FLOAT_EQ(x.mid, std::sqrt(c.lo * c.hi));
    }
    EXPECT_EQ(EQ::bandGain(-100.0f), 0.0f);
    EXPECT_EQ(EQ::bandGain(NAN), 0.0f);
    EXPECT_NEAR(EQ::bandGain(-6.0f), 0.5012f, 1.0e-4);

    // The rules reach the sections: a low corner asked above 18 kHz lands there, and at 44.1 kHz no corner
    // passes 0.45 of the rate.
    EQ eq;
    eq.getMidiParam(EQ::freqLoIndex)->setParamValue(20000.0f);
    eq.getMidiParam(EQ::freqHiIndex)->setParamValue(20000.0f);
    EffectHarness harness(eq);
    harness.prepare(44100.0, 512);
    harness.processBlocks(4);
    // 0.45 * 44100 = 19845 Hz, below the 20000 asked for, so the high split lands on this limit,
    // while 18000 for the low split stays under it.
    const float limit = std::tan((float) (pi * 19845.0 / 44100.0));
    EXPECT_NEAR(eq.getSection(EQ::lowSplit).getCoefficient(), std::tan((float) (pi * 18000.0 / 44100.0)), 1.0e-5f);
    for (int s = 0; s < EQ::numSections; ++s)
        EXPECT_LE(eq.getSection(s).getCoefficient(), limit * 1.000001f) << s;
    EXPECT_FLOAT_EQ(eq.getSection(EQ::highSplit).getCoefficient(), limit);
}

TEST(MultiBandEQ, LowBandsDownLeaveOnlyTheTop)
{
    // -1000 dB is no real bound: at 50 Hz the test accepts anything that far down as long as it is
    // under -60 dB.
    for (const auto& [hz, low, high] : { std::tuple { 50.0, -1000.0, -60.0 }, std::tuple { 15000.0, -0.5, 0.5 } })
    {
        EQ eq;
        setGains(eq, -80.0f, -80.0f, -80.0f, 0.0f);
        const double gain = toneGainDb(eq, hz, 48000.0);
        EXPECT_GT(gain, low) << hz;
        EXPECT_LT(gain, high) << hz;
    }
}

TEST(MultiBandEQ, AllBandsAtZeroAreNearlyFlatWithTheTreesDip)
{
    EQ eq;
    const auto h = impulseResponse(eq, 48000.0, 1 << 15);
    double lowest = 0.0, lowestAt = 0.0;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.02)
    {
        const double db = responseDb(h, hz, 48000.0);
        EXPECT_NEAR(db, 0.0, 1.0) << hz;
        if (db < lowest)
            lowest = db, lowestAt = hz;
    }
    // The first sweep moves in steps of 2 percent, about 25 Hz in this region; a second pass every
    // 5 Hz pins down the dip near the middle split at 1265 Hz.
    for (double hz = 1000.0; hz <= 1500.0; hz += 5.0)
        if (const double db = responseDb(h, hz, 48000.0); db < lowest)
            lowest = db, lowestAt = hz;
    EXPECT_NEAR(lowest, -0.83, 0.05);
    EXPECT_NEAR(lowestAt, 1240.0, 60.0);
}

TEST(MultiBandEQ, EachBandAloneIsItsPairOfLinkwitzRileyFilters)
{
    constexpr double rate = 48000.0;
    const double lo = 200.0, hi = 8000.0, mid = std::sqrt(lo * hi);
    const auto expected = [&](int band, double hz) {
        const auto m = linkwitzRiley(hz, mid, rate), l = linkwitzRiley(hz, lo, rate), h = linkwitzRiley(hz, hi, rate);
        // The tree splits at mid first, then the lower half at lo and the upper half at hi, so a
        // band is the product of two magnitudes. At 200 Hz the two lowest bands each stand at
        // about -6 dB.
        const double magnitudes[] = { m.lp * l.lp, m.lp * l.hp, m.hp * h.lp, m.hp * h.hp };
        return Meters::toDb(magnitudes[band]);
    };
    const double frequencies[] = { 30.0,   60.0,   100.0,  150.0,  250.0,   400.0,   700.0,  1265.0,
                                   2000.0, 3500.0, 6000.0, 9000.0, 12000.0, 16000.0, 20000.0 };
    for (int band = 0; band < 4; ++band)
    {
        SCOPED_TRACE(band);
        EQ eq;
        setGains(eq, band == 0 ? 0.0f : -80.0f, band == 1 ? 0.0f : -80.0f, band == 2 ? 0.0f : -80.0f,
                 band == 3 ? 0.0f : -80.0f);
        const auto h = impulseResponse(eq, rate, 1 << 15);
        // Points where the band should be at -30 dB or lower are skipped; the count makes sure
        // enough are left for the check to mean something.
        int checked = 0;
        for (double hz : frequencies)
            if (const double want = expected(band, hz); want > -30.0)
            {
                EXPECT_NEAR(responseDb(h, hz, rate), want, 0.2) << hz;
                ++checked;
            }
        EXPECT_GE(checked, 5);
    }
}

TEST(MultiBandEQ, AOneChannelBlockIsLeftAloneAndNotAnalysed)
{
    EQ eq;
    // With all bands turned down, a processed block would come out almost silent, so an unchanged
    // one shows that it was left alone.
    setGains(eq, -80.0f, -80.0f, -80.0f, -80.0f);
    eq.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> mono(1, 512);
    for (int i = 0; i < 512; ++i)
        mono.setSample(0, i, 0.25f * (float) std::sin(0.05 * i));
    juce::AudioBuffer<float> before(mono);
    juce::MidiBuffer midi;
    // Set to 0 by hand so that feeding the analyser would show. The stereo block at the end does
    // change it, which proves that the zero after the mono block means something.
    eq.analyser.lastDataTime = 0;
    eq.processBlock_internal(mono, midi);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(mono.getSample(0, i), before.getSample(0, i)) << i;
    EXPECT_EQ(eq.analyser.lastDataTime.load(), 0u);

    juce::AudioBuffer<float> stereo(2, 512);
    stereo.copyFrom(0, 0, before, 0, 0, 512);
    stereo.copyFrom(1, 0, before, 0, 0, 512);
    eq.processBlock_internal(stereo, midi);
    EXPECT_NE(eq.analyser.lastDataTime.load(), 0u);
}

TEST(MultiBandEQ, AFrequencyMoveIsAGeometricGlideOfTwentyMilliseconds)
{
    constexpr double rate = 48000.0;
    EQ eq;
    EffectHarness harness(eq);
    harness.prepare(rate, 240);
    harness.processBlocks(2);
    EXPECT_FLOAT_EQ(eq.getSmoothedLowFrequency(), 200.0f);

    // 960 steps at 48 kHz, each the same ratio: 200 * sqrt(10) halfway, the target after the last one.
    eq.getMidiParam(EQ::freqLoIndex)->setParamValue(2000.0f);
    harness.processBlocks(1);
    // 240 of 960 steps: 200 * 10^(1/4) = 355.7 Hz, where a straight-line glide would stand at 650.
    // The tolerance is one percent.
    const float quarter = eq.getSmoothedLowFrequency();
    EXPECT_NEAR(quarter, 200.0 * std::pow(10.0, 0.25), 0.01 * 356.0);
    harness.processBlocks(1);
    EXPECT_NEAR(eq.getSmoothedLowFrequency(), 632.46, 6.32);
    // The coefficients follow the glide, not the target.
    EXPECT_NEAR(eq.getSection(EQ::lowSplit).getCoefficient(),
                eq.getSection(EQ::lowSplit).coefficientFor(eq.getSmoothedLowFrequency()), 1.0e-6f);
    // These calls bring the count to 720, 959 and 960 samples. One sample short, the glide is
    // still below the target; on the last it equals the target exactly, with no rounding left
    // over.
    harness.processBlock(240);
    harness.processBlock(239);
    EXPECT_LT(eq.getSmoothedLowFrequency(), 2000.0f);
    harness.processBlock(1);
    EXPECT_EQ(eq.getSmoothedLowFrequency(), 2000.0f);
    EXPECT_NEAR(eq.getSection(EQ::lowSplit).getCoefficient(), eq.getSection(EQ::lowSplit).coefficientFor(2000.0f),
                1.0e-7f);
}

TEST(MultiBandEQ, MovingGainsAndCornersAllocateNothingAndStayFinite)
{
    // The harness checks every block for allocations and for samples that are no number.
    EQ eq;
    EffectHarness harness(eq);
    for (double rate : { 48000.0, 96000.0 })
    {
        harness.prepare(rate, 512);
        harness.processBlocks(40, [&](juce::AudioBuffer<float>& b, int index) {
            Signals::whiteNoise(b, index, 0.25f);
            if (index % 7 == 0)
            {
                // The corners jump at each seventh block and sometimes cross: block 14 asks for
                // 2000 Hz low and 100 Hz high, which the spacing rule has to sort out.
                eq.getMidiParam(EQ::freqLoIndex)->setParamValue(index % 2 == 0 ? 2000.0f : 20.0f);
                eq.getMidiParam(EQ::freqHiIndex)->setParamValue(index % 3 == 0 ? 20000.0f : 100.0f);
                setGains(eq, -80.0f, 6.0f, (float) -index, 0.0f);
            }
        });
    }
}

TEST(MultiBandEQ, TheResponseCurveFollowsTheGains)
{
    // The curve adds the bands' magnitudes, so it stands above 1 where bands overlap; what it must show is
    // each band's gain where that band dominates.
    EQ eq;
    setGains(eq, -80.0f, 0.0f, 0.0f, 6.0f);
    EffectHarness harness(eq);
    harness.prepare(48000.0, 512);
    juce::Array<float> boosted, level;
    eq.getResponseCurve(boosted);
    ASSERT_EQ(boosted.size(), EQ::numCurvePoints);
    EXPECT_LT(boosted[0], 0.1f); // about 22 Hz, where the low band is all there is

    eq.getMidiParam(EQ::hiIndex)->setParamValue(0.0f);
    harness.processBlocks(1);
    eq.getResponseCurve(level);
    ASSERT_EQ(level.size(), EQ::numCurvePoints);
    // At 20 kHz the high band carries 0.99 of the curve: +6 dB there adds 0.995 of that.
    EXPECT_NEAR(boosted[255] - level[255], 0.98f, 0.03f);
    // Further down the curve the high band has next to no share, so its gain must leave this point
    // where it was.
    EXPECT_LT(std::abs(boosted[100] - level[100]), 0.01f);
}

TEST(MultiBandEQ, AStereoSplitGivesEachChannelBitForBitWhatItGetsAlone)
{
    // Each channel of a two-channel split against the same signal split alone on a crossover of its own,
    // over blocks at rest and a block where the corners glide.
    const auto prepared = [] {
        auto eq = std::make_unique<EQ>();
        eq->setLoadDefaultPreset(false);
        eq->prepareToPlay(48000.0, 256);
        return eq;
    };
    // The filters keep state from block to block, so stereo, left and right each need an instance
    // of their own with the same history.
    auto stereo = prepared(), left = prepared(), right = prepared();
    juce::AudioBuffer<float> in(2, 256), lo(2, 256), mid(2, 256), hi(2, 256), alone(1, 256), aLo(2, 256), aMid(2, 256),
        aHi(2, 256);
    juce::Random random(4);
    for (int block = 0; block < 8; ++block)
    {
        // All three get the new corner before any of them runs the block, so their glides start on
        // the same sample.
        if (block == 5)
            for (auto* eq : { stereo.get(), left.get(), right.get() })
                eq->getMidiParam(EQ::freqLoIndex)->setParamValue(400.0f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                in.setSample(c, i, random.nextFloat() - 0.5f);
        stereo->processBands(in, lo, mid, hi, 256);
        for (int c = 0; c < 2; ++c)
        {
            alone.copyFrom(0, 0, in, c, 0, 256);
            (c == 0 ? left : right)->processBands(alone, aLo, aMid, aHi, 256);
            // The single runs hold their result in channel 0, whichever side they stand for.
            // Comparing bytes is stricter than comparing floats: 0 and -0 would differ.
            for (auto [split, single] : { std::pair { &lo, &aLo }, std::pair { &mid, &aMid }, std::pair { &hi, &aHi } })
                ASSERT_EQ(0, std::memcmp(split->getReadPointer(c), single->getReadPointer(0), 256 * sizeof(float)))
                    << "block " << block << " channel " << c;
        }
    }
}
