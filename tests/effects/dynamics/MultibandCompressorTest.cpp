/*
 * Plays sines and seeded noise through a three-band compressor and checks its parameters, saved
 * state, levels, latency and allocations. Parameter tests write on one side, either the processor
 * or one of its inner compressors, and read on the other, because both are views of the same
 * setting. Audio tests set parameters first, then render through an EffectHarness that prepares
 * the processor and feeds it blocks of 512 samples. Levels are judged as gain relative to the
 * input, and delays by comparing samples shifted by the expected latency.
 */
#include "effects/dynamics/MultibandCompressor.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;
using MB = MBandCompressorProcessor;

// Searches by displayed name. A missing name fails the test at once, and the NAN returned also
// fails whatever comparison the caller makes, since NAN equals nothing.
float value(MB& mb, const char* name)
{
    for (int i = 0; i < mb.getNumParams(); ++i)
        if (mb.getMidiParam(i)->getName() == name)
            return mb.getMidiParam(i)->getParamValue();
    ADD_FAILURE() << "no parameter " << name;
    return NAN;
}

// Channel 0 of `seconds` of output for a stereo sine, or for noise when hz is 0.
std::vector<float> render(MB& mb, double hz, float amplitude, double seconds)
{
    EffectHarness harness(mb);
    harness.prepare(rate, 512);
    // The fixed seed gives every call the same noise, so two renders of different processors can
    // be compared sample by sample.
    juce::Random random(5);
    return harness.render((int) (seconds * rate), [&](juce::AudioBuffer<float>& b, int index) {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // The sine's phase comes from the absolute position, index * 512 + i, so it runs on
            // without a jump between blocks. The 512 must match the block size given to prepare.
            // Noise spans -amplitude to amplitude.
            const float v = hz > 0.0 ? amplitude * (float) std::sin(twoPi * hz * (double) (index * 512 + i) / rate)
                                     : amplitude * (2.0f * random.nextFloat() - 1.0f);
            b.setSample(0, i, v);
            b.setSample(1, i, v);
        }
    });
}

double toneGainDb(MB& mb, double hz, float amplitude)
{
    const auto y = render(mb, hz, amplitude, 0.6);
    // Dividing by the input amplitude makes 0 dB mean unchanged level, whatever amplitude the
    // caller picks.
    return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.1) / (double) amplitude);
}
} // namespace

TEST(MultibandCompressor, ItsParametersAreBandAliasesOfTheCompressorsAndTheCrossover)
{
    MB mb;
    // The order is part of the check, as names[i] is compared with parameter i: three mixes, then
    // seven settings for each of three bands, 3 + 3 * 7 = 24.
    const char* names[] = { "Lo Mix",        "Mid Mix",      "Hi Mix",       "Lo Threshold", "Lo Ratio",
                            "Lo Attack",     "Lo Release",   "Lo Lookahead", "Lo Gain",      "Lo Knee",
                            "Mid Threshold", "Mid Ratio",    "Mid Attack",   "Mid Release",  "Mid Lookahead",
                            "Mid Gain",      "Mid Knee",     "Hi Threshold", "Hi Ratio",     "Hi Attack",
                            "Hi Release",    "Hi Lookahead", "Hi Gain",      "Hi Knee" };
    ASSERT_EQ(mb.getNumParams(), MB::numParams);
    ASSERT_EQ(MB::numParams, 24);
    for (int i = 0; i < MB::numParams; ++i)
        EXPECT_EQ(mb.getMidiParam(i)->getName(), names[i]) << i;

    // Each band's learn names are its own, so a scene keeps the three bands apart.
    juce::StringArray ids;
    // Duplicates are dropped here, so the size reaches numParams only if no two identifiers are
    // equal.
    for (int i = 0; i < MB::numParams; ++i)
        ids.addIfNotAlreadyThere(mb.getMidiParam(i)->getIdentifier().toString());
    EXPECT_EQ(ids.size(), MB::numParams);

    // The three mixes are one setting: a write through the middle band's name shows under the
    // other two and in the crossover.
    mb.getMidiParam(MB::midMixIndex)->setParamValue(40.0f);
    EXPECT_FLOAT_EQ(value(mb, "Lo Mix"), 40.0f);
    EXPECT_FLOAT_EQ(value(mb, "Hi Mix"), 40.0f);
    EXPECT_FLOAT_EQ(mb.crossover.getMidiParam(MultiBandEQProcessor::mixIndex)->getParamValue(), 40.0f);

    struct Link
    {
        const char* name;
        CompressorProcessor& target;
        int index;
        float value;
    };
    // Each row pairs a band's name with the compressor and index it must reach. The values differ
    // between rows, so a write that lands on the wrong parameter is noticed.
    const Link links[] = { { "Lo Gain", mb.loComp, CompressorProcessor::postGainIndex, -6.0f },
                           { "Lo Knee", mb.loComp, CompressorProcessor::kneeIndex, 0.25f },
                           { "Mid Lookahead", mb.midComp, CompressorProcessor::lookaheadIndex, 3.0f },
                           { "Hi Threshold", mb.hiComp, CompressorProcessor::thresholdIndex, -30.0f },
                           { "Hi Ratio", mb.hiComp, CompressorProcessor::ratioIndex, 0.75f } };
    for (const auto& l : links)
    {
        SCOPED_TRACE(l.name);
        for (int i = 0; i < MB::numParams; ++i)
            if (mb.getMidiParam(i)->getName() == l.name)
                mb.getMidiParam(i)->setParamValue(l.value);
        EXPECT_FLOAT_EQ(l.target.getMidiParam(l.index)->getParamValue(), l.value);
        // Now the other direction: the compressor is written and the band's name read. Halving
        // gives a new value, for example -6 becomes -3 for Lo Gain, so the earlier write cannot
        // satisfy the check.
        l.target.getMidiParam(l.index)->setParamValue(l.value * 0.5f);
        EXPECT_FLOAT_EQ(value(mb, l.name), l.value * 0.5f);
    }
}

TEST(MultibandCompressor, AStateKeepsTheThreeBandsApart)
{
    // The three thresholds share their target's name: a state stored under it would bring one value back
    // for all three.
    const TemporaryMakerFolders folders;
    MB original;
    const float thresholds[] = { -30.0f, -20.0f, -10.0f };
    const int firsts[] = { MB::loThresholdIndex, MB::midThresholdIndex, MB::hiThresholdIndex };
    for (int b = 0; b < 3; ++b)
    {
        // A band's parameter index is its first index plus the setting's offset, the same offsets
        // for each band.
        original.getMidiParam(firsts[b] + MB::thresholdOffset)->setParamValue(thresholds[b]);
        // Lookaheads of 1, 2 and 3 differ by band, so this second setting would also reveal bands
        // that were merged or swapped.
        original.getMidiParam(firsts[b] + MB::lookaheadOffset)->setParamValue((float) (b + 1));
    }
    original.getMidiParam(MB::hiMixIndex)->setParamValue(60.0f);
    juce::ValueTree root("root");
    original.saveToTree(root);

    MB loaded;
    loaded.loadFromTree(root);
    // The values may be read only once the load has finished, hence the assertion before the
    // checks.
    ASSERT_TRUE(waitForStateLoad(loaded));
    CompressorProcessor* compressors[] = { &loaded.loComp, &loaded.midComp, &loaded.hiComp };
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        EXPECT_NEAR(compressors[b]->getMidiParam(CompressorProcessor::thresholdIndex)->getParamValue(), thresholds[b],
                    1.0e-3f);
        EXPECT_NEAR(compressors[b]->getMidiParam(CompressorProcessor::lookaheadIndex)->getParamValue(), (float) (b + 1),
                    1.0e-3f);
    }
    EXPECT_NEAR(value(loaded, "Lo Mix"), 60.0f, 1.0e-3f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

TEST(MultibandCompressor, AtItsDefaultsAQuietSignalPassesAtItsLevel)
{
    for (double hz : { 20.0, 100.0, 200.0, 1000.0, 1265.0, 5000.0, 8000.0, 12000.0, 20000.0 })
    {
        // A new processor for each tone keeps envelopes and filter memory of one frequency out of
        // the next measurement.
        MB mb;
        EXPECT_NEAR(toneGainDb(mb, hz, 0.01f), 0.0, 1.0) << hz;
    }
}

TEST(MultibandCompressor, TheLowBandsCompressorActsOnTheLowBandAlone)
{
    // Each row is a frequency with the lowest and highest gain allowed, in dB. 50 Hz must drop by
    // more than 30 dB, the -200 being a bound that is out of the way, while 5000 Hz must stay
    // within 1 dB.
    for (const auto& [hz, lowest, highest] : { std::tuple { 50.0, -200.0, -30.0 }, std::tuple { 5000.0, -1.0, 1.0 } })
    {
        MB mb;
        // An amplitude of 0.1 is -20 dB, 40 dB above this threshold. Holding the peak at the
        // threshold would cost about 40 dB, which leaves 10 dB of margin to the -30 bound.
        mb.getMidiParam(MB::loThresholdIndex + MB::thresholdOffset)->setParamValue(-60.0f);
        mb.getMidiParam(MB::loThresholdIndex + MB::ratioOffset)->setParamValue(1.0f);
        const double gain = toneGainDb(mb, hz, 0.1f);
        EXPECT_GT(gain, lowest) << hz;
        EXPECT_LT(gain, highest) << hz;
    }
}

TEST(MultibandCompressor, ALookaheadDelaysTheWholeSumAndIsReportedAsLatency)
{
    MB plain, ahead;
    // 10 ms at 48 samples per ms is the 480 expected below. Only the low band is given a
    // lookahead, yet the other two must be delayed equally, or the bands would no longer add up to
    // the plain output.
    ahead.getMidiParam(MB::loThresholdIndex + MB::lookaheadOffset)->setParamValue(10.0f);
    const auto y0 = render(plain, 0.0, 0.01f, 1.0);
    const auto y1 = render(ahead, 0.0, 0.01f, 1.0);
    EXPECT_EQ(plain.getLatencySamples(), 0);
    EXPECT_EQ(ahead.getLatencySamples(), 480);
    double worst = 0.0;
    // Starts half a second in, past the start-up, and stops 480 samples early so that the shifted
    // index stays inside y1.
    for (size_t i = (size_t) (0.5 * rate); i + 480 < y1.size(); ++i)
        worst = std::max(worst, (double) std::abs(y1[i + 480] - y0[i]));
    EXPECT_LT(worst, 1.0e-4);

    // A lookahead changed while prepared is reported at once, through the band's name or the compressor's.
    plain.getMidiParam(MB::midThresholdIndex + MB::lookaheadOffset)->setParamValue(5.0f);
    EXPECT_EQ(plain.getLatencySamples(), 240);
    plain.hiComp.getMidiParam(CompressorProcessor::lookaheadIndex)->setParamValue(10.0f);
    // The middle band still asks for 5 ms, so the latency is the longest lookahead, 480, and not
    // the sum of 720.
    EXPECT_EQ(plain.getLatencySamples(), 480);
}

TEST(MultibandCompressor, NoBandMixGivesTheInputBackInTimeWithTheBands)
{
    MB mb;
    mb.getMidiParam(MB::hiThresholdIndex + MB::lookaheadOffset)->setParamValue(5.0f);
    // The mix is shared, so this one write turns off the processed signal of all three bands.
    mb.getMidiParam(MB::loMixIndex)->setParamValue(0.0f);
    EffectHarness harness(mb);
    harness.prepare(rate, 512);
    EXPECT_EQ(mb.getLatencySamples(), 240);
    std::vector<float> input;
    juce::Random random(9);
    const auto y = harness.render((int) (0.5 * rate), [&](juce::AudioBuffer<float>& b, int) {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = 0.1f * (2.0f * random.nextFloat() - 1.0f);
            // Recorded in the order it is played, so input[n] is the sample that went in at output
            // position n.
            input.push_back(v);
            b.setSample(0, i, v);
            b.setSample(1, i, v);
        }
    });
    // Starts at sample 9600, so i - 240 cannot fall below zero. The dry signal has to be delayed
    // by the same 5 ms as the bands.
    for (size_t i = (size_t) (0.2 * rate); i < y.size(); ++i)
        ASSERT_NEAR(y[i], input[i - 240], 1.0e-6) << i;
}

TEST(MultibandCompressor, SteadyAndMovingBlocksAllocateNothing)
{
    MB mb;
    EffectHarness harness(mb);
    for (double r : { 48000.0, 96000.0 })
    {
        harness.prepare(r, 512);
        harness.processBlocks(30, [&](juce::AudioBuffer<float>& b, int index) {
            Signals::whiteNoise(b, index, 0.5f);
            // Ten blocks run with steady settings before the lookahead and mix are written between
            // the fill and the processing of block 10, so the blocks that follow the change are
            // covered too.
            if (index == 10)
            {
                mb.getMidiParam(MB::midThresholdIndex + MB::lookaheadOffset)->setParamValue(7.0f);
                mb.getMidiParam(MB::loMixIndex)->setParamValue(50.0f);
            }
        });
    }
}
