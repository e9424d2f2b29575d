/*
 * Pushes impulses, noise and a sine through a vibrato effect and compares the result with delays
 * worked out by hand. Most cases build a processor, set its parameters, wrap it in a harness,
 * prepare a rate and block size, run warm-up blocks and then measure. Warm-up matters because
 * ramps and a fade-in follow preparation. What is measured is the rendered samples or the delay
 * line's own depth, read speeds and write position, which persist from block to block.
 */
#include "effects/modulation/DelayTestSupport.h"
#include "effects/modulation/VibratoProcessor.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DelayTestSupport;

namespace
{
// The block index picks the noise, so a test can rebuild the input of block n later by passing n
// again.
void noise(juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, index, 0.5f); }

// Distance from the start index to the largest absolute sample. The strict comparison keeps the
// earliest of equal peaks, and a start at or past the end gives 0.
int peakIndex(const std::vector<float>& y, size_t from)
{
    size_t best = from;
    for (size_t i = from; i < y.size(); ++i)
        if (std::abs(y[i]) > std::abs(y[best]))
            best = i;
    return (int) (best - from);
}
} // namespace

TEST(VibratoProcessor, ParametersAndTheLfoHeldAtFullAmplitude)
{
    VibratoProcessor vibrato;
    ASSERT_EQ(vibrato.getNumParams(), 5);
    struct Case
    {
        int index;
        const char *learnName, *shownAs, *units;
        float value;
    };
    for (const auto& c : { Case { 0, "Mix", "Mix", nullptr, 0.0f }, Case { 1, "Delay", "Delay", "ms", 25.0f },
                           Case { 2, "Depth", "Depth", "%", 50.0f }, Case { 3, "Freq", "Freq", "meas", 0.25f },
                           Case { 4, "Warp", "Skew", nullptr, 0.0f } })
    {
        auto* p = vibrato.getMidiParam(c.index);
        EXPECT_EQ(p->getIdentifier().toString(), c.learnName);
        EXPECT_EQ(p->getName(), c.shownAs);
        // A null unit marks a row that is checked for its names alone; the value is compared just
        // for rows with a unit.
        if (c.units != nullptr)
        {
            EXPECT_EQ(p->getUnits(), c.units) << c.shownAs;
            EXPECT_NEAR(p->getParamValue(), c.value, 1.0e-4f) << c.shownAs;
        }
    }
    EXPECT_EQ(vibrato.getUniqueId(), 38);
    EXPECT_EQ(vibrato.getName(), "Vibrato");

    // A scene that widened the LFO's hidden Amp does not survive a load.
    auto& amp = vibrato.getLFO().getParameter(WaveGenProcessor::ampIndex);
    EXPECT_EQ(amp.getParamValue(), 1.0f);
    juce::ValueTree holder("holder");
    // Saved before the range is widened, so the tree holds the untouched Amp. The value 40 set
    // afterwards lies far outside the range 0 to 1 that the load must bring back.
    vibrato.saveToTree(holder);
    amp.setMaxRange(0.0f, 100.0f);
    amp.setRange(0.0f, 100.0f);
    amp.setUnits("%");
    amp.setParamValue(40.0f);
    vibrato.loadScene(holder.getChild(0));
    EXPECT_EQ(amp.getUnits(), "");
    EXPECT_EQ(amp.getCurrentRange().end, 1.0f);
    EXPECT_LE(amp.getParamValue(), 1.0f);
}

TEST(VibratoProcessor, TheLfoSwingsTheDelayBetweenNoneAndTwiceTheSetting)
{
    // Delay 25 ms, Depth 50 % at 48 kHz: D = 600 samples, so 0 at +1 and 1200 at -1 (one more for the read
    // at the preceding target).
    for (const auto& [sign, expected] : { std::pair { 1.0f, 0 }, std::pair { -1.0f, 1200 } })
    {
        VibratoProcessor vibrato;
        ASSERT_TRUE(LfoTestSupport::waitForGrid(*vibrato.getLFO().getGenerator()));
        holdLfoAt(vibrato.getLFO(), sign);
        EffectHarness harness(vibrato);
        harness.prepare(48000.0, 512);
        // 20 blocks of 512 are 10240 samples, several times the longest delay of 1200, so the
        // impulse meets a settled delay.
        harness.processBlocks(20);
        // The impulse sits on the first rendered sample, which makes the peak's index equal to the
        // delay in samples.
        const auto y = harness.render(4096, [](juce::AudioBuffer<float>& b, int index) {
            b.clear();
            if (index == 0)
                Signals::impulse(b, 0, 1.0f);
        });
        EXPECT_NEAR(peakIndex(y, 0), expected, 1) << "LFO at " << sign;
        // The depth is kept in samples: 25 ms x 48 x 0.5 = 600, the same for both signs because
        // the LFO value is not part of it.
        EXPECT_NEAR(vibrato.getDelayLine().getPreviousDepth(), 600.0, 1.0e-3);
    }
}

TEST(VibratoProcessor, DepthZeroDelaysByOneSampleWhateverTheMix)
{
    std::vector<std::vector<float>> outputs;
    for (float mix : { 0.0f, 50.0f, 100.0f })
    {
        VibratoProcessor vibrato;
        vibrato.getMidiParam(VibratoProcessor::depthIndex)->setParamValue(0.0f);
        vibrato.getMidiParam(VibratoProcessor::mixIndex)->setParamValue(mix);
        EffectHarness harness(vibrato);
        harness.prepare(48000.0, 300);
        harness.processBlocks(40, noise); // past the fade-in
        const auto y = harness.render(9000, noise);

        // Rebuilds what the render was fed. Its block indices start again at 0 after the warm-up,
        // and each part is a view into the large buffer, so the noise lands in place: block 2
        // fills samples 600 to 899.
        juce::AudioBuffer<float> input(2, 9000);
        for (int b = 0; b * 300 < 9000; ++b)
        {
            juce::AudioBuffer<float> part(input.getArrayOfWritePointers(), 2, b * 300, 300);
            noise(part, b);
        }
        for (int i = 1; i < 9000; ++i)
            ASSERT_NEAR(y[(size_t) i], input.getSample(0, i - 1), 1.0e-6f) << "sample " << i;
        outputs.push_back(y);
    }
    // Exact equality, since at Depth 0 the Mix setting must not enter the arithmetic at all.
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(VibratoProcessor, DisabledLeavesTheBlockAndFeedsNothing)
{
    VibratoProcessor vibrato;
    vibrato.getEnabledParam().setParamValue(0.0f);
    EffectHarness harness(vibrato);
    harness.prepare(48000.0, 256);
    EXPECT_TRUE(disabledBlocksPassUnchanged(harness, 8));
    // A write position still at 0 shows that the disabled effect put nothing into its delay line.
    EXPECT_EQ(vibrato.getDelayLine().getWritePosition(), 0.0);
}

TEST(VibratoProcessor, ADelayOrDepthChangeRampsOverOneBlock)
{
    VibratoProcessor vibrato;
    auto& delay = *vibrato.getMidiParam(VibratoProcessor::delayIndex);
    auto& depth = *vibrato.getMidiParam(VibratoProcessor::depthIndex);
    EffectHarness harness(vibrato);
    const int n = 512;
    harness.prepare(48000.0, n);
    harness.processBlocks(40, noise);

    // The LFO's own slope bounds the offset's change between jumps: at most D x 2 pi f per sample.
    const double lfoHz = 1.0 / (0.25 * 2.0); // a quarter measure at 120 bpm in 4/4
    // The depth in samples first rises from 600 to 40 x 48 = 1920, then falls to 0, so both
    // directions of the ramp are covered.
    for (const auto& [newDelay, newDepth] : { std::pair { 40.0f, 100.0f }, std::pair { 10.0f, 0.0f } })
    {
        const double before = vibrato.getDelayLine().getPreviousDepth();
        delay.setParamValue(newDelay);
        depth.setParamValue(newDepth);
        harness.processBlocks(1, noise);
        const double after = vibrato.getDelayLine().getPreviousDepth();
        // A single block has to reach the new target completely, not merely approach it.
        EXPECT_NEAR(after, (double) newDepth / 100.0 * (double) newDelay * 48.0, 1.0e-3);
        // The offset is the depth times a factor of up to 2, hence the doubled ramp slope. For 600
        // to 1920 that is 2 x 1320 / 512, about 5.16, plus about 0.55 for the LFO with its ten
        // percent margin.
        const double bound = 2.0 * std::abs(after - before) / n
                             + juce::jmax(before, after) * juce::MathConstants<double>::twoPi * lfoHz / 48000.0 * 1.1
                             + 1.0e-4;
        const float* speeds = vibrato.getDelayLine().getSpeeds();
        for (int i = 1; i < n; ++i)
            ASSERT_LE(std::abs((double) speeds[i] - 1.0), bound) << "sample " << i;
    }
}

TEST(VibratoProcessor, BlockSizeDoesNotMoveTheReadAt192kHz)
{
    // Steady state, slowest LFO: a float read position would misplace each block start by up to 1/64 sample.
    std::vector<std::vector<float>> outputs;
    for (int block : { 64, 4096 })
    {
        VibratoProcessor vibrato;
        vibrato.getMidiParam(VibratoProcessor::delayIndex)->setParamValue(40.0f);
        vibrato.getMidiParam(VibratoProcessor::depthIndex)->setParamValue(50.0f);
        vibrato.getMidiParam(VibratoProcessor::freqIndex)->setParamValue(2.0f);
        EffectHarness harness(vibrato);
        harness.prepare(192000.0, block);
        // The phase follows from the absolute sample position, reduced in integers first so that
        // both block sizes get the same tone. Block 3 of 64 starts at sample 192, a full period,
        // and so at phase 0.
        auto tone = [block](juce::AudioBuffer<float>& b, int index) {
            // 1 kHz has a period of exactly 192 samples here.
            Signals::sine(b, 1000.0, 192000.0, 0.5f,
                          juce::MathConstants<double>::twoPi * (double) ((index * block) % 192) / 192.0);
        };
        outputs.push_back(harness.render(192000 * 2, tone));
    }
    // The first second is left out of the comparison so that start-up ramps, which may depend on
    // the block size, do not count.
    for (size_t i = 192000; i < outputs[0].size(); ++i)
        ASSERT_NEAR(outputs[0][i], outputs[1][i], 1.0e-5f) << "sample " << i;
}
