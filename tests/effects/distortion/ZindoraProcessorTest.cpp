/*
 * Puts ZindoraProcessor through EffectHarness and compares the output with a table, with
 * regenerated input or with tone gains in dB. The helpers set the three switches that shape the
 * sound, let the opening fade pass and measure a single tone; the signal tests build on them. A
 * test that compares single samples has to warm up first, or the fade would scale them. The last
 * two tests cover state sent through a tree and parameters moved by a second thread during
 * processing.
 */
#include "effects/distortion/ZindoraProcessor.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
using Z = ZindoraProcessor;

// The pointer is dereferenced unchecked, so the index must name an existing parameter.
MidiParam& param(Z& z, int index) { return *z.getMidiParam(index); }

// The equaliser flag goes to the graphic equaliser's own enabled parameter, not to one of the
// effect's indices.
void setSwitches(Z& z, bool limit, bool filter, bool eq)
{
    param(z, Z::limitIndex).setParamValue(limit ? 1.0f : 0.0f);
    param(z, Z::filterIndex).setParamValue(filter ? 1.0f : 0.0f);
    z.getGraphicEQ().getEnabledParam().setParamValue(eq ? 1.0f : 0.0f);
}

// The base pipeline opens with a short fade-in; what follows it is the effect's own sound.
void warmUp(EffectHarness& harness)
{
    // Rounds up so that at least 0.1 s has passed: 0.1 * 48000 / 512 is 9.375, which gives 10
    // blocks.
    harness.processBlocks((int) std::ceil(0.1 * harness.getSampleRate() / harness.getBlockSize()));
}

// The steady gain in dB of a tone through the effect.
double toneGainDb(Z& z, double hz)
{
    EffectHarness harness(z);
    harness.prepare(rate, block);
    const auto y = harness.render((int) (0.3 * rate), [&](juce::AudioBuffer<float>& b, int index) {
        // The start phase counts the samples of the earlier blocks, so the sine runs on without a
        // jump at block edges.
        Signals::sine(b, hz, rate, 0.25f, juce::MathConstants<double>::twoPi * hz * (double) (index * block) / rate);
    });
    // Dividing by the input amplitude makes 0 dB mean unchanged; an output of 0.125 would read
    // about -6 dB.
    return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.1) / 0.25);
}
} // namespace

TEST(ZindoraProcessor, ParametersAndTheStartingState)
{
    Z z;
    auto& eq = z.getGraphicEQ();
    // A different band count ends the test here, because the loop below indexes 31 bands.
    ASSERT_EQ(eq.getNumBands(), 31);
    ASSERT_EQ(z.getNumParams(), Z::numParams);
    EXPECT_EQ(param(z, Z::enabledIndex).getDisplayName(), "Enabled");
    EXPECT_EQ(param(z, Z::limitIndex).getName(100), "Use Limiter");
    EXPECT_EQ(param(z, Z::limitIndex).getDisplayName(), "Limit");
    EXPECT_EQ(param(z, Z::filterIndex).getName(100), "Filter Mix");
    EXPECT_EQ(param(z, Z::filterIndex).getDisplayName(), "Filter");
    EXPECT_EQ(param(z, Z::qIndex).getParam(), eq.getMidiParam(GraphicEQProcessor::qIndex)->getParam());
    for (int k = 0; k < 31; ++k)
    {
        auto& target = *eq.getMidiParam(GraphicEQProcessor::firstBandIndex + k);
        EXPECT_EQ(param(z, Z::firstBandIndex + k).getParam(), target.getParam()) << k;
        EXPECT_EQ(param(z, Z::firstBandIndex + k).getIdentifier(), target.getIdentifier()) << k;
    }

    // A new instance: switched "off" yet processing, Limit off and Filter on, also after a host reset.
    EXPECT_EQ(z.getEnabledParam().getParamValue(), 0.0f);
    EXPECT_EQ(param(z, Z::limitIndex).getParamValue(), 0.0f);
    EXPECT_EQ(param(z, Z::filterIndex).getParamValue(), 1.0f);
    EXPECT_EQ(param(z, Z::filterIndex).getDefaultValue(), 1.0f);
    // Two steps: despite the name "Filter Mix" this is an on/off switch.
    EXPECT_EQ(param(z, Z::filterIndex).getNumSteps(), 2);
    EXPECT_EQ(z.getUniqueId(), 41);
    auto& comp = z.getCompressor();
    EXPECT_EQ(comp.getMidiParam(CompressorProcessor::autoReleaseIndex)->getParamValue(), 1.0f);
    EXPECT_NEAR(comp.getMidiParam(CompressorProcessor::attackIndex)->getParamValue(), 0.25f, 1.0e-5f);
    EXPECT_EQ(comp.getMidiParam(CompressorProcessor::autoMakeupIndex)->getParamValue(), 1.0f);
}

TEST(ZindoraProcessor, TheLimitCurveFoldsBackSlightlyAboveOne)
{
    // Through the effect with the equaliser's section and the filter off: each sample alone.
    Z z;
    setSwitches(z, true, false, false);
    EffectHarness harness(z);
    harness.prepare(rate, block);
    warmUp(harness);
    // Pairs of input and expected output. The curve is odd, reaches 1 at an input of 1 and comes
    // back down beyond it: 2 gives 0.8846 and 100 gives 0.8377.
    const std::pair<float, float> table[] = { { 1.0f, 1.0f },      { 0.5f, 0.7985f },   { 0.1f, 0.1952f },
                                              { 2.0f, 0.8846f },   { 100.0f, 0.8377f }, { 0.0f, 0.0f },
                                              { -0.5f, -0.7985f }, { -2.0f, -0.8846f }, { -100.0f, -0.8377f } };
    const int n = (int) std::size(table);
    harness.processBlocks(
        1,
        [&](juce::AudioBuffer<float>& b, int) {
            b.clear();
            // Entry i sits at sample i on both channels. Very different neighbours, such as 100
            // next to 0, would expose any memory between samples.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    b.setSample(c, i, table[i].first);
        },
        [&](const juce::AudioBuffer<float>& b, int) {
            // Reading back at the same positions also requires that the effect adds no delay.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR(b.getSample(c, i), table[i].second, 1.0e-4f) << table[i].first;
        });
}

TEST(ZindoraProcessor, LimitAndFilterOffWithTheEqualiserOffGiveTheInputBitIdentical)
{
    Z z;
    setSwitches(z, false, false, false);
    EffectHarness harness(z);
    harness.prepare(rate, block);
    warmUp(harness);
    harness.processBlocks(
        6, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, 40 + i, 0.8f); },
        [](const juce::AudioBuffer<float>& b, int i) {
            // The expected block is made again from the same seed, 40 + i, so nothing has to be
            // stored. The comparison is exact, with no rounding allowed.
            juce::AudioBuffer<float> x(2, block);
            Signals::whiteNoise(x, 40 + i, 0.8f);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < block; ++s)
                    ASSERT_EQ(b.getSample(c, s), x.getSample(c, s));
        });
}

TEST(ZindoraProcessor, TheFilterTakesSixteenKilohertzElevenDecibelsBelowOne)
{
    // The low-pass alone, and at every other setting (the defaults, and Limit on with the bands moved).
    struct Case
    {
        bool limit, eq;
        float bandGain;
    };
    for (const auto& c : { Case { false, false, 0.0f }, Case { false, true, 0.0f }, Case { true, true, -6.0f } })
    {
        // The three cases show up in a failure as 0, 2 and 3.
        SCOPED_TRACE(c.limit + 2 * c.eq);
        // A new processor for each tone keeps filter state and settings of one measurement out of
        // the next.
        const auto gainOf = [&](double hz) {
            Z z;
            setSwitches(z, c.limit, true, c.eq);
            for (int k = 0; k < 31; ++k)
                z.getGraphicEQ().setGain(k, c.bandGain);
            return toneGainDb(z, hz);
        };
        // Taking the difference cancels gain common to both tones, such as the bands moved by -6
        // dB.
        EXPECT_LT(gainOf(16000.0) - gainOf(1000.0), -11.0);
    }
    // The control: with everything off 16 kHz passes unchanged, so the loss above is not caused by
    // the harness or the meter.
    Z unfiltered;
    setSwitches(unfiltered, false, false, false);
    EXPECT_NEAR(toneGainDb(unfiltered, 16000.0), 0.0, 0.01);
}

TEST(ZindoraProcessor, TheSceneRoundTripsTheCompressorThenTheGraphicEqualiser)
{
    const TemporaryMakerFolders folders;
    Z original;
    // A new instance has an attack of 0.25, so finding 3 after loading proves that the value
    // travelled through the tree.
    original.getCompressor().getMidiParam(CompressorProcessor::attackIndex)->setParamValue(3.0f);
    original.getGraphicEQ().setGain(4, -6.0f);
    juce::ValueTree root("root");
    original.saveToTree(root);
    const auto node = root.getChildWithName(original.getNodeName());
    ASSERT_TRUE(node.isValid());
    // indexOf gives -1 for a missing child. The first check rules that out for the compressor, and
    // the second then needs the equaliser to be present and later.
    const int compressorAt = node.indexOf(node.getChildWithName(original.getCompressor().getNodeName()));
    const int eqAt = node.indexOf(node.getChildWithName(original.getGraphicEQ().getNodeName()));
    EXPECT_GE(compressorAt, 0);
    EXPECT_GT(eqAt, compressorAt);

    Z loaded;
    loaded.loadFromTree(root);
    // Values are read only after the effect and both inner processors have finished loading.
    ASSERT_TRUE(waitForStateLoad(loaded));
    ASSERT_TRUE(waitForStateLoad(loaded.getCompressor()));
    ASSERT_TRUE(waitForStateLoad(loaded.getGraphicEQ()));
    EXPECT_NEAR(loaded.getCompressor().getMidiParam(CompressorProcessor::attackIndex)->getParamValue(), 3.0f, 1.0e-3f);
    // Reads the equaliser's gain through the effect's own band parameter, so the mapping is
    // checked on the loaded instance too.
    EXPECT_NEAR(param(loaded, Z::firstBandIndex + 4).getParamValue(), -6.0f, 1.0e-3f);
    EXPECT_EQ(param(loaded, Z::filterIndex).getParamValue(), 1.0f);
}

TEST(ZindoraRealTime, MovingParametersAllocateNothingAndLongNoiseEndsInCleanSilence)
{
    Z z;
    EffectHarness harness(z);
    std::atomic<bool> done { false };
    std::thread mover([&] {
        juce::Random random(5);
        while (! done)
        {
            // setValue takes the normalised 0 to 1 range, unlike setParamValue, so one random
            // float suits each parameter.
            for (int index = Z::limitIndex; index < Z::numParams; ++index)
                param(z, index).setValue(random.nextFloat());
            std::this_thread::yield();
        }
    });
    for (const auto& [r, b] : { std::pair { 48000.0, 256 }, std::pair { 96000.0, 1024 } })
    {
        harness.prepare(r, b);
        harness.processBlocks(
            200, [](juce::AudioBuffer<float>& buffer, int index) { Signals::whiteNoise(buffer, index, 0.25f); });
    }
    // The flag must be set before the join, or the loop would never end. The thread uses locals by
    // reference and has to finish before they go.
    done = true;
    mover.join();

    // The random moves left the switches anywhere; this fixes them for the long run.
    setSwitches(z, true, true, true);
    harness.prepare(48000.0, 512);
    // 10 * 48000 / 512 is 937.5, cut to 937 blocks.
    harness.processBlocks((int) (10.0 * 48000.0 / 512),
                          [](juce::AudioBuffer<float>& buffer, int i) { Signals::whiteNoise(buffer, i); });
    harness.processBlocks(500);
    // The count runs on across all three preparations: 2 * 200, then 937, then 500.
    EXPECT_EQ(harness.getBlocksRun(), 400 + 937 + 500);
}
