/*
 * Checks the chorus against values worked out by hand. An EffectHarness prepares the processor, a
 * fill callback writes the input for each block index, and the processor replaces that input in
 * the harness's buffer. With Depth at 0 the lag is one sample, so the output can be checked sample
 * by sample; with the LFO moving, the range of the lag is checked instead. The rendering tests set
 * their parameters before prepare, and the sample checks start after 40 blocks, past the fade-in.
 */
#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/DelayTestSupport.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace DelayTestSupport;

namespace
{
// The same index must give the same noise again: the depth-zero test rebuilds block 39 from it,
// and the stereo test compares two separate runs.
void noise(juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, index, 0.5f); }
} // namespace

TEST(ChorusProcessor, ParametersKeepTheirIndicesAndNames)
{
    ChorusProcessor chorus;
    ASSERT_EQ(chorus.getNumParams(), 5);
    struct Case
    {
        int index;
        const char *learnName, *shownAs;
    };
    for (const auto& c : { Case { 0, "Mix", "Mix" }, Case { 1, "Freq", "Freq" }, Case { 2, "Delay", "Delay" },
                           Case { 3, "Amp", "Depth" }, Case { 4, "Stereo", "Stereo" } })
    {
        EXPECT_EQ(chorus.getMidiParam(c.index)->getIdentifier().toString(), c.learnName);
        EXPECT_EQ(chorus.getMidiParam(c.index)->getName(), c.shownAs);
    }
    EXPECT_EQ(chorus.getMidiParam(ChorusProcessor::freqIndex)->getUnits(), "meas");
    EXPECT_NEAR(chorus.getMidiParam(ChorusProcessor::freqIndex)->getParamValue(), 0.25f, 1.0e-5f);
    EXPECT_NEAR(chorus.getMidiParam(ChorusProcessor::delayIndex)->getParamValue(), 25.0f, 1.0e-4f);
    // Compares the parameter objects: Depth must be the LFO's own amplitude parameter, not a
    // second one that happens to hold the same value.
    EXPECT_EQ(chorus.getMidiParam(ChorusProcessor::depthIndex)->getParam(),
              chorus.getLFO().getParameter(WaveGenProcessor::ampIndex).getParam());
    EXPECT_EQ(chorus.getUniqueId(), 15);

    // Stereo writes the generator's flag; a load gives Depth back its percent range.
    auto& stereo = *chorus.getMidiParam(ChorusProcessor::stereoIndex);
    stereo.setParamValue(1.0f);
    EXPECT_TRUE(chorus.getLFO().getGenerator()->isStereo());
    stereo.setParamValue(0.0f);
    EXPECT_FALSE(chorus.getLFO().getGenerator()->isStereo());

    juce::ValueTree holder("holder");
    chorus.saveToTree(holder);
    auto& depth = *chorus.getMidiParam(ChorusProcessor::depthIndex);
    // Range and unit are spoiled after the save, so the checks below pass only if loadScene itself
    // puts the percent sign and the end of 100 back.
    depth.setMaxRange(0.0f, 1.0f);
    depth.setRange(0.0f, 1.0f);
    depth.setUnits("");
    chorus.loadScene(holder.getChild(0));
    EXPECT_EQ(depth.getUnits(), "%");
    EXPECT_EQ(depth.getCurrentRange().end, 100.0f);
    EXPECT_EQ(depth.getMaxRange().end, 100.0f);
}

TEST(ChorusProcessor, DepthZeroAddsTheInputOneSampleLate)
{
    ChorusProcessor chorus;
    chorus.getMidiParam(ChorusProcessor::depthIndex)->setParamValue(0.0f);
    EffectHarness harness(chorus);
    harness.prepare(48000.0, 256);
    harness.processBlocks(40, noise); // past the fade-in
    // Block 39 is the last of the 40 blocks run, counted from 0. Its sample 255 is what the chorus
    // must add to sample 0 of block 40.
    juce::AudioBuffer<float> blockBefore(2, 256);
    noise(blockBefore, 39);
    float previous = blockBefore.getSample(0, 255);
    for (int b = 40; b < 80; ++b)
    {
        auto& buffer = harness.getBuffer();
        noise(buffer, b);
        // processBlock overwrites the buffer, so the input is copied first.
        const juce::AudioBuffer<float> input(buffer);
        harness.processBlock();
        for (int i = 0; i < 256; ++i)
        {
            const float before = i == 0 ? previous : input.getSample(0, i - 1);
            // Dry and delayed shares both weigh 0.7: an input of 0.5 followed by 0.2 gives 0.14 +
            // 0.35 = 0.49 at the second sample.
            ASSERT_NEAR(buffer.getSample(0, i), 0.7f * input.getSample(0, i) + 0.7f * before, 1.0e-6f)
                << "block " << b << " sample " << i;
        }
        previous = input.getSample(0, 255);
    }
}

TEST(ChorusProcessor, AClearedBlockGivesOnlyTheDelayedShare)
{
    ChorusProcessor chorus;
    chorus.getMidiParam(ChorusProcessor::depthIndex)->setParamValue(0.0f);
    EffectHarness harness(chorus);
    harness.prepare(48000.0, 256);
    harness.processBlocks(40, [](juce::AudioBuffer<float>& b, int) {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(b.getWritePointer(c), 0.5f, b.getNumSamples());
    });
    harness.getBuffer().clear();
    harness.processBlock();
    // The first sample still reads the last constant input; the rest read the silence.
    EXPECT_NEAR(harness.getBuffer().getSample(0, 0), 0.7f * 0.5f, 1.0e-6f);
    EXPECT_NEAR(harness.getBuffer().getSample(1, 0), 0.7f * 0.5f, 1.0e-6f);
    // clear() also sets JUCE's cleared flag, and calls such as applyGain skip a buffer that
    // carries it. The flag must be gone once the delayed share is written, or the 0.35 could be
    // treated as silence further on.
    EXPECT_FALSE(harness.getBuffer().hasBeenCleared());
}

TEST(ChorusProcessor, FullDepthSwingsTheLagOverTwiceTheDelay)
{
    ChorusProcessor chorus;
    chorus.getMidiParam(ChorusProcessor::delayIndex)->setParamValue(25.0f);
    chorus.getMidiParam(ChorusProcessor::depthIndex)->setParamValue(100.0f);
    EffectHarness harness(chorus);
    // 25 ms are 1200 samples at 48 kHz, so full depth moves the lag between 0 and 2400. It is read
    // once per 480-sample block, every 10 ms for 10 s.
    harness.prepare(48000.0, 480);
    double lowest = 1.0e9, highest = -1.0e9;
    harness.processBlocks(1000, noise, [&](const juce::AudioBuffer<float>&, int) {
        // The last sample of a block was written one position before the next write.
        const double lag = chorus.getDelayLine().getLag() - 1.0;
        lowest = juce::jmin(lowest, lag);
        highest = juce::jmax(highest, lag);
    });
    EXPECT_GE(lowest, -1.0e-6);
    EXPECT_LE(highest, 2400.0 + 1.0e-6);
    EXPECT_GT(highest, 2300.0); // the swing is used, not only bounded
    EXPECT_LT(lowest, 100.0);
}

TEST(ChorusProcessor, StereoChangesNothingHeardAndDisabledChangesNothingAtAll)
{
    std::vector<std::vector<float>> outputs;
    for (float stereo : { 0.0f, 1.0f })
    {
        ChorusProcessor chorus;
        chorus.getMidiParam(ChorusProcessor::stereoIndex)->setParamValue(stereo);
        EffectHarness harness(chorus);
        harness.prepare(48000.0, 512);
        outputs.push_back(harness.render(48000, noise));
    }
    // Compared without tolerance: the flag reaches the generator, but no output sample may depend
    // on it.
    EXPECT_EQ(outputs[0], outputs[1]);

    ChorusProcessor chorus;
    chorus.getEnabledParam().setParamValue(0.0f);
    EffectHarness harness(chorus);
    harness.prepare(48000.0, 256);
    EXPECT_TRUE(disabledBlocksPassUnchanged(harness, 8));
    // A disabled chorus must not advance its delay line either: after the helper's 20 + 8 blocks
    // the write position is still 0.
    EXPECT_EQ(chorus.getDelayLine().getWritePosition(), 0.0);
}
