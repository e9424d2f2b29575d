#include "effects/distortion/OverdriveProcessor.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
using O = OverdriveProcessor;

MidiParam& param(O& o, int index) { return *o.getMidiParam(index); }

// Switched on, with the equaliser's section off and the compressor's threshold at 0 dB, so that on quiet
// input only drive, shaping, high-pass and post gain are heard.
void neutralPath(O& o)
{
    o.getEnabledParam().setParamValue(1.0f);
    o.getEQ().getEnabledParam().setParamValue(0.0f);
    param(o, O::thresholdIndex).setParamValue(0.0f);
}

// The 5 Hz high-pass the effect runs, applied to a whole signal.
std::vector<float> highPassed(std::vector<float> x, double sampleRate)
{
    juce::IIRFilter filter;
    filter.setCoefficients(juce::IIRCoefficients::makeHighPass(sampleRate, 5.0));
    filter.processSamples(x.data(), (int) x.size());
    return x;
}

// The base pipeline opens with a short fade-in; what follows it is the effect's own sound.
void warmUp(EffectHarness& harness)
{
    harness.processBlocks((int) std::ceil(0.1 * harness.getSampleRate() / harness.getBlockSize()));
}

std::vector<float> sineInput(double hz, float amplitude, int n) { return Signals::sine(hz, rate, n, amplitude); }

// Renders channel 0 of the effect fed with x (both channels), in blocks of the harness's size.
std::vector<float> render(EffectHarness& harness, const std::vector<float>& x, size_t offset = 0)
{
    const int b = harness.getBlockSize();
    return harness.render((int) (x.size() - offset), [&](juce::AudioBuffer<float>& buffer, int index) {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const size_t at = offset + (size_t) (index * b + i);
            const float v = at < x.size() ? x[at] : 0.0f;
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
    });
}
} // namespace

TEST(OverdriveProcessor, ParametersNamesRangesAndTheStartingState)
{
    O o;
    ASSERT_EQ(o.getNumParams(), O::numParams);
    struct Expected
    {
        int index;
        const char* name;
        const char* shown;
        float low, high;
    };
    const Expected table[] = {
        { O::enabledIndex, "intPlugEnabled", "Enabled", 0.0f, 1.0f },
        { O::mixIndex, "Mix", "Mix", 0.0f, 100.0f },
        { O::driveIndex, "Pre Gain", "Drive", -100.0f, 24.0f },
        { O::fattenIndex, "Fatten", "Fatten", 0.0f, 100.0f },
        { O::distBIndex, "Dist B", "Dist B", 0.0f, 100.0f },
        { O::distEIndex, "Dist E", "Dist E", 0.0f, 100.0f },
        { O::lowIndex, "Low", "Lo", -80.0f, 6.0f },
        { O::midHiIndex, "MidHi", "Mid-Hi", -80.0f, 6.0f },
        { O::thresholdIndex, "Threshold", "Threshold", -60.0f, 0.0f },
        { O::postGainIndex, "Gain", "Post Gain", 0.0f, 24.0f },
    };
    for (const auto& e : table)
    {
        SCOPED_TRACE(e.index);
        auto& p = param(o, e.index);
        EXPECT_EQ(p.getName(100), e.name);
        EXPECT_EQ(p.getDisplayName(), e.shown);
        EXPECT_FLOAT_EQ(p.getCurrentRange().start, e.low);
        EXPECT_FLOAT_EQ(p.getCurrentRange().end, e.high);
    }
    // The aliases share their targets' values.
    param(o, O::lowIndex).setParamValue(-6.0f);
    EXPECT_FLOAT_EQ(o.getEQ().getMidiParam(MultiBandEQProcessor::lowIndex)->getParamValue(), -6.0f);
    param(o, O::ratioIndex).setParamValue(0.3f);
    EXPECT_FLOAT_EQ(o.getCompressor().getMidiParam(CompressorProcessor::ratioIndex)->getParamValue(), 0.3f);

    EXPECT_EQ(o.getEnabledParam().getParamValue(), 0.0f);
    EXPECT_EQ(o.getUniqueId(), 18);
    EXPECT_EQ(o.getName(), "Grittel");
    // The compressor's hidden settings.
    auto& comp = o.getCompressor();
    EXPECT_FLOAT_EQ(comp.getMidiParam(CompressorProcessor::attackIndex)->getParamValue(), 15.0f);
    EXPECT_FLOAT_EQ(comp.getMidiParam(CompressorProcessor::releaseIndex)->getParamValue(), 350.0f);
    EXPECT_EQ(comp.getMidiParam(CompressorProcessor::autoReleaseIndex)->getParamValue(), 0.0f);
    EXPECT_EQ(comp.getMidiParam(CompressorProcessor::lookaheadIndex)->getParamValue(), 0.0f);
    // Fatten's skew puts 25 % at the middle of its travel.
    param(o, O::fattenIndex).setParamValue(25.0f);
    EXPECT_NEAR(param(o, O::fattenIndex).getParamValueProp(), 0.5f, 1.0e-4f);
}

TEST(OverdriveProcessor, AResetOfDriveGivesZeroDecibels)
{
    O o;
    auto& drive = param(o, O::driveIndex);
    EXPECT_EQ(drive.getUnits(), "dB");
    drive.setParamValue(-30.0f);
    drive.setValue(drive.getDefaultValue());
    EXPECT_NEAR(drive.getParamValue(), 0.0f, 0.01f);
}

TEST(OverdriveProcessor, ANewInstancePassesAudioBitIdentical)
{
    O o;
    EXPECT_EQ(param(o, O::driveIndex).getParamValue(), 0.0f);
    EffectHarness harness(o);
    harness.prepare(rate, block);
    warmUp(harness);
    harness.processBlocks(
        8, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, 100 + i, 0.5f); },
        [](const juce::AudioBuffer<float>& b, int i) {
            juce::AudioBuffer<float> x(2, block);
            Signals::whiteNoise(x, 100 + i, 0.5f);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < block; ++s)
                    ASSERT_EQ(b.getSample(c, s), x.getSample(c, s));
        });
}

TEST(OverdriveProcessor, WithoutShapingTheOutputIsTheScaledInputThroughTheHighPass)
{
    // A -20 dBFS tone after silence, 6 dB down at the drive and 6 dB up at the post gain, the compressor idle
    // below its 0 dB threshold once started; then the same with Fatten at 100 %, whose soft clip at k = 12 maps
    // 1 to 1 and 0.5 to 6.5 / 7.
    EXPECT_FLOAT_EQ(O::fatten(1.0f, 12.0f), 1.0f);
    EXPECT_NEAR(O::fatten(0.5f, 12.0f), 6.5f / 7.0f, 1.0e-6f);
    EXPECT_NEAR(O::fatten(-0.5f, 12.0f), -6.5f / 7.0f, 1.0e-6f);

    for (float fattenPercent : { 0.0f, 100.0f })
    {
        SCOPED_TRACE(fattenPercent);
        O o;
        neutralPath(o);
        param(o, O::driveIndex).setParamValue(-6.0f);
        param(o, O::postGainIndex).setParamValue(6.0f);
        param(o, O::fattenIndex).setParamValue(fattenPercent);
        // The soft clip lifts the tone into the compressor's knee: that case is heard without its section.
        o.getCompressor().getEnabledParam().setParamValue(fattenPercent > 0.0f ? 0.0f : 1.0f);
        EffectHarness harness(o);
        harness.prepare(rate, block);
        warmUp(harness);

        const auto input = sineInput(997.0, 0.1f, 96000);
        const auto y = render(harness, input);

        const float drive = std::pow(10.0f, -0.3f), post = std::pow(10.0f, 0.3f);
        std::vector<float> expected(input.size());
        for (size_t i = 0; i < input.size(); ++i)
            expected[i] = fattenPercent > 0.0f ? O::fatten(drive * input[i], 12.0f) : drive * input[i];
        expected = highPassed(expected, rate);
        // The compressor's gain settles within 0.2 s of the tone's start; from 0.5 s on it is exactly 1.
        for (size_t i = 24000; i < y.size(); ++i)
            ASSERT_NEAR(y[i], post * expected[i], 1.0e-5f) << i;
    }
}

TEST(OverdriveProcessor, DriveAtItsBottomSilencesExactly)
{
    O o;
    neutralPath(o);
    param(o, O::driveIndex).setParamValue(-100.0f);
    param(o, O::distCIndex).setParamValue(100.0f);
    o.getEQ().getEnabledParam().setParamValue(1.0f);
    EffectHarness harness(o);
    harness.prepare(rate, block);
    warmUp(harness);
    harness.processBlocks(
        10, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 1.0f); },
        [](const juce::AudioBuffer<float>& b, int i) {
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(b.getMagnitude(c, 0, b.getNumSamples()), 0.0f) << i;
        });
}

TEST(OverdriveProcessor, ADistMoveRampsItsWeightOverFiveMillisecondsAndAHarmonicAtZeroCostsNothing)
{
    O o;
    neutralPath(o);
    EffectHarness harness(o);
    harness.prepare(rate, 48);
    ASSERT_EQ(o.getSmoothingSteps(), 240);
    const auto sine = [](juce::AudioBuffer<float>& b, int i) {
        Signals::sine(b, 1000.0, rate, 0.1f, juce::MathConstants<double>::twoPi * 1000.0 * (i * 48) / rate);
    };
    harness.processBlocks(4, sine);
    const auto& shaper = o.getHarmonicsShaper();
    EXPECT_EQ(shaper.getBlocksShaped(0), 0);

    // Up: 48 of 240 steps per block.
    param(o, O::distBIndex).setParamValue(100.0f);
    for (int k = 1; k <= 6; ++k)
    {
        harness.processBlocks(1, sine);
        EXPECT_NEAR(o.getHarmonicWeight(0), juce::jmin(1.0f, (float) k * 48.0f / 240.0f), 1.0e-5f) << k;
    }
    // Down, and then the shaper is no longer called.
    param(o, O::distBIndex).setParamValue(0.0f);
    harness.processBlocks(5, sine);
    EXPECT_EQ(o.getHarmonicWeight(0), 0.0f);
    const int calls = shaper.getBlocksShaped(0);
    EXPECT_EQ(calls, 11);
    harness.processBlocks(10, sine);
    EXPECT_EQ(shaper.getBlocksShaped(0), calls);
    for (int h = 1; h < O::numHarmonics; ++h)
        EXPECT_EQ(shaper.getBlocksShaped(h), 0) << h;
}

TEST(OverdriveProcessor, DistBOnAFullScaleSineAddsTheSecondHarmonicWhoseOffsetTheHighPassTakesAway)
{
    // 2x^2 of a unit sine is 1 + cos 2t: the octave at full scale and a mean of 1 that the 5 Hz high-pass
    // takes away.
    O o;
    neutralPath(o);
    o.getCompressor().getEnabledParam().setParamValue(0.0f);
    param(o, O::distBIndex).setParamValue(100.0f);
    EffectHarness harness(o);
    harness.prepare(rate, block);
    warmUp(harness);
    const auto x = sineInput(1000.0, 1.0f, 96000);
    const auto y = render(harness, x);

    const auto meanOf = [&](size_t from) {
        double s = 0.0;
        for (size_t i = from; i < from + 480; ++i)
            s += (double) y[i];
        return s / 480.0;
    };
    // The second-order high-pass's step response: 0.44 after 15 ms, gone (but for single-precision
    // rounding of the filter) after a second.
    EXPECT_NEAR(meanOf(480), 0.44, 0.03);
    EXPECT_LT(std::abs(meanOf(48000)), 0.01);
    EXPECT_NEAR(Meters::fitSine(y.data() + 48000, 4800, 2000.0 / rate).amplitude, 1.0, 0.02);
    EXPECT_NEAR(Meters::fitSine(y.data() + 48000, 4800, 1000.0 / rate).amplitude, 1.0, 0.01);
}

TEST(OverdriveProcessor, FullDriveAndTheFifthHarmonicStayFiniteThroughNaNAndOverflow)
{
    // Ten seconds of +24 dB into 16x^5 - 20x^3 + 5x; a NaN block and a block that overflows float on the way
    // through the drive, after which the effect sounds as one that never heard them.
    const auto run = [](bool withBadBlocks) {
        O o;
        neutralPath(o);
        param(o, O::driveIndex).setParamValue(24.0f);
        param(o, O::distEIndex).setParamValue(100.0f);
        param(o, O::hiIndex).setParamValue(6.0f);
        o.getEQ().getEnabledParam().setParamValue(1.0f);
        o.getCompressor().getEnabledParam().setParamValue(0.0f);
        EffectHarness harness(o);
        harness.prepare(rate, block);
        std::vector<float> tail;
        const int blocks = (int) (10.0 * rate / block);
        harness.processBlocks(
            blocks,
            [&](juce::AudioBuffer<float>& b, int i) {
                Signals::sine(b, 440.0, rate, 1.0f, juce::MathConstants<double>::twoPi * 440.0 * (i * block) / rate);
                if (withBadBlocks && i == blocks / 2)
                    b.setSample(0, 7, std::numeric_limits<float>::quiet_NaN());
                if (withBadBlocks && i == blocks / 2 + 1)
                    for (int c = 0; c < 2; ++c)
                        for (int s = 0; s < block; ++s)
                            b.setSample(c, s, (s & 1) != 0 ? 1.0e37f : -1.0e37f);
            },
            [&](const juce::AudioBuffer<float>& b, int i) {
                if (i >= blocks - 20)
                    tail.insert(tail.end(), b.getReadPointer(0), b.getReadPointer(0) + block);
            });
        return tail;
    };
    const auto clean = run(false);
    const auto recovered = run(true);
    ASSERT_EQ(clean.size(), recovered.size());
    const float peak = *std::max_element(clean.begin(), clean.end());
    EXPECT_GT(peak, 10.0f);
    // The 5 Hz high-pass in single precision carries rounding of about 1e-3 of the peak from run to run.
    for (size_t i = 0; i < clean.size(); ++i)
        ASSERT_NEAR(recovered[i], clean[i], 1.0e-2f * peak) << i;
}

TEST(OverdriveProcessor, TheSceneWritesBothMembersReadsTheEqualiserAndKeepsTheDriveRange)
{
    const TemporaryMakerFolders folders;
    O original;
    param(original, O::lowIndex).setParamValue(-12.0f);
    param(original, O::driveIndex).setParamValue(6.0f);
    original.getCompressor().getMidiParam(CompressorProcessor::attackIndex)->setParamValue(100.0f);
    original.getEQ().getMidiParam(MultiBandEQProcessor::freqLoIndex)->setParamValue(500.0f);
    juce::ValueTree root("root");
    original.saveToTree(root);
    const auto node = root.getChildWithName(original.getNodeName());
    ASSERT_TRUE(node.isValid());
    EXPECT_TRUE(node.getChildWithName(original.getCompressor().getNodeName()).isValid());
    EXPECT_TRUE(node.getChildWithName(original.getEQ().getNodeName()).isValid());

    O loaded;
    param(loaded, O::driveIndex).setRange(-10.0f, 10.0f);
    loaded.loadFromTree(root);
    ASSERT_TRUE(waitForStateLoad(loaded));
    ASSERT_TRUE(waitForStateLoad(loaded.getEQ()));
    ASSERT_TRUE(waitForStateLoad(loaded.getCompressor()));

    EXPECT_NEAR(loaded.getEQ().getMidiParam(MultiBandEQProcessor::freqLoIndex)->getParamValue(), 500.0f, 0.5f);
    EXPECT_NEAR(param(loaded, O::lowIndex).getParamValue(), -12.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ(loaded.getCompressor().getMidiParam(CompressorProcessor::attackIndex)->getParamValue(), 15.0f);
    auto& drive = param(loaded, O::driveIndex);
    EXPECT_FLOAT_EQ(drive.getCurrentRange().start, -100.0f);
    EXPECT_FLOAT_EQ(drive.getCurrentRange().end, 24.0f);
    EXPECT_NEAR(drive.getParamValue(), 6.0f, 0.01f);
    drive.setValue(drive.getDefaultValue());
    EXPECT_NEAR(drive.getParamValue(), 0.0f, 0.01f);
}

TEST(OverdriveRealTime, RampingShapersAllocateNothingAndLongNoiseEndsInCleanSilence)
{
    // Parameters moved from another thread while blocks run, at two rates; then ten seconds of noise and
    // silence after it, every block checked by the harness for allocations and subnormal output.
    O o;
    neutralPath(o);
    EffectHarness harness(o);
    std::atomic<bool> done { false };
    std::thread mover([&] {
        juce::Random random(3);
        while (! done)
        {
            for (int index = O::driveIndex; index < O::numParams; ++index)
                param(o, index).setValue(random.nextFloat());
            std::this_thread::yield();
        }
    });
    for (const auto& [r, b] : { std::pair { 48000.0, 256 }, std::pair { 96000.0, 1024 } })
    {
        harness.prepare(r, b);
        harness.processBlocks(
            200, [](juce::AudioBuffer<float>& buffer, int index) { Signals::whiteNoise(buffer, index, 0.25f); });
    }
    done = true;
    mover.join();

    for (int index = O::distBIndex; index <= O::distEIndex; ++index)
        param(o, index).setParamValue(50.0f);
    harness.prepare(48000.0, 512);
    harness.processBlocks((int) (10.0 * 48000.0 / 512),
                          [](juce::AudioBuffer<float>& buffer, int i) { Signals::whiteNoise(buffer, i); });
    harness.processBlocks(500);
    EXPECT_EQ(harness.getBlocksRun(), 400 + 937 + 500);
}
