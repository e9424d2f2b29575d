/*
 * Checks the flanger's delayed signal, mostly through getWet, which gives it before it is mixed
 * with the input. Some tests hold the LFO at one end of its swing, so that the lag is a known
 * number of samples and the expected output can be computed from the input. The others let the LFO
 * run and check the limits of the lag, stability under feedback, the display queues, and that
 * neither the host's measure nor the block size changes the sound. The held tests first wait for
 * the LFO's grid, then set the parameters, then prepare, and compare only after the fade-in.
 */
#include "effects/modulation/DelayTestSupport.h"
#include "effects/modulation/FlangerProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DelayTestSupport;

namespace
{
// Runs that are compared with each other rely on the same index giving the same noise.
void noise(juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, index, 0.5f); }

// The distance from the last sample's write index back to its read position, in samples.
double lastLag(const FlangerProcessor& f)
{
    const double L = f.getLineLength();
    // The write position is one past the last sample written, hence the 1. Adding two line lengths
    // keeps the value positive, as fmod returns the sign of its first argument. With L = 96000,
    // write position 10 and read position 95937, 9 - 95937 + 192000 = 96072, and the remainder is
    // a lag of 72.
    return std::fmod(f.getWritePosition() - 1.0 - f.getLastReadPosition() + 2.0 * L, L);
}

// A flanger whose LFO is held at +1 or -1, so that its lag is fixed: 1.5 ms, or 1.5 ms plus Depth.
void holdStill(FlangerProcessor& f, float sign, float depthMs, float feedback, float spread)
{
    // At a thousandth of a hertz the phase turns by only 0.144 degrees in 0.4 s, the longest held
    // run here. A sine that close to its peak changes by about three millionths, so the lag can be
    // taken as constant.
    holdLfoAt(f.getLFO(), sign);
    f.getMidiParam(FlangerProcessor::depthIndex)->setParamValue(depthMs);
    f.getMidiParam(FlangerProcessor::feedbackIndex)->setParamValue(feedback);
    f.getMidiParam(FlangerProcessor::spreadIndex)->setParamValue(spread);
}
} // namespace

TEST(FlangerProcessor, ParametersKeepTheirIndicesAndNames)
{
    FlangerProcessor flanger;
    ASSERT_EQ(flanger.getNumParams(), 8);
    struct Case
    {
        int index;
        const char *learnName, *shownAs;
        // A negative value means that the default is not compared for this parameter.
        float value;
    };
    // Learn name and shown name cross over here: "Tone" is the learn name of the control shown as
    // Tear, while the one shown as Tone is learnt as "ToneDepth". Swapping them would attach
    // stored assignments to the wrong control.
    for (const auto& c :
         { Case { 0, "Mix", "Mix", 100.0f }, Case { 1, "Amp", "Depth", 5.0f }, Case { 2, "Feedback", "Feedback", 5.0f },
           Case { 3, "Freq", "Freq", -1.0f }, Case { 4, "Warp", "Skew", -1.0f }, Case { 5, "Tone", "Tear", -1.0f },
           Case { 6, "ToneDepth", "Tone", -1.0f }, Case { 7, "Spread", "Spread", 150.0f } })
    {
        auto* p = flanger.getMidiParam(c.index);
        EXPECT_EQ(p->getIdentifier().toString(), c.learnName);
        EXPECT_EQ(p->getName(), c.shownAs);
        if (c.value >= 0.0f)
        {
            EXPECT_NEAR(p->getParamValue(), c.value, 1.0e-4f) << c.shownAs;
        }
    }
    EXPECT_EQ(flanger.getMidiParam(FlangerProcessor::freqIndex)->getUnits(), "Hz");
    EXPECT_EQ(flanger.getUniqueId(), 8);

    // A load gives back the LFO's pinned Amp and Feedback's range.
    juce::ValueTree holder("holder");
    flanger.saveToTree(holder);
    auto& amp = flanger.getLFO().getParameter(WaveGenProcessor::ampIndex);
    // Both ranges are set wrong after the save, so only loadScene can bring back the 0 to 1
    // amplitude without a unit and the feedback limit of 50.
    amp.setMaxRange(0.0f, 100.0f);
    amp.setRange(0.0f, 100.0f);
    amp.setUnits("%");
    auto& feedback = *flanger.getMidiParam(FlangerProcessor::feedbackIndex);
    feedback.setMaxRange(0.0f, 100.0f);
    feedback.setRange(0.0f, 100.0f);
    flanger.loadScene(holder.getChild(0));
    EXPECT_EQ(amp.getUnits(), "");
    EXPECT_EQ(amp.getMaxRange().end, 1.0f);
    EXPECT_EQ(feedback.getCurrentRange().end, 50.0f);
    EXPECT_EQ(feedback.getMaxRange().end, 50.0f);
}

TEST(FlangerProcessor, TheLagStaysBetweenTheBaseAndTheBasePlusDepthAtEveryRate)
{
    struct Case
    {
        float depthMs;
        double rate;
    };
    for (const auto& c : { Case { 20.0f, 48000.0 }, Case { 0.1f, 48000.0 }, Case { 20.0f, 44100.0 },
                           Case { 20.0f, 96000.0 }, Case { 20.0f, 192000.0 } })
    {
        FlangerProcessor flanger;
        flanger.getMidiParam(FlangerProcessor::depthIndex)->setParamValue(c.depthMs);
        flanger.getMidiParam(FlangerProcessor::freqIndex)->setParamValue(2.0f);
        EffectHarness harness(flanger);
        // Blocks last 10 ms at each rate, 441 samples at 44.1 kHz and 1920 at 192 kHz, so the lag
        // is read equally often per LFO period.
        const int block = (int) (c.rate / 100.0);
        harness.prepare(c.rate, block);
        harness.processBlocks(10, noise); // past the first block's ramp from no depth
        double lowest = 1.0e9, highest = 0.0;
        // Only the lag at the end of a block is seen: 200 readings over 2 s, 50 in each period at
        // 2 Hz. A reading then falls within 3.6 degrees of each turning point, which the margin of
        // one percent of Depth below allows for.
        harness.processBlocks(200, noise, [&](const juce::AudioBuffer<float>&, int) {
            lowest = juce::jmin(lowest, lastLag(flanger));
            highest = juce::jmax(highest, lastLag(flanger));
        });
        const double perMs = c.rate / 1000.0;
        const double depth = c.depthMs;
        EXPECT_GE(lowest, 1.5 * perMs - 1.0) << depth << " ms at " << c.rate;
        // For 20 ms at 48 kHz the limits are 72 and 72 + 960 = 1032 samples, with one sample of
        // slack at either end.
        EXPECT_LE(highest, (1.5 + depth) * perMs + 1.0) << depth << " ms at " << c.rate;
        // Two seconds at 2 Hz cover the whole swing.
        EXPECT_LE(lowest, 1.5 * perMs + 0.01 * depth * perMs + 1.0);
        EXPECT_GE(highest, (1.5 + 0.99 * depth) * perMs - 1.0);
    }
}

TEST(FlangerProcessor, TheCubicReadMatchesAFractionalDelay)
{
    // Held at -1: 72 + Depth x 48 samples; Depth 0.58854167 ms makes it 100.25.
    const float depthMs = (float) (28.25 / 48.0);
    for (bool ramp : { false, true })
    {
        FlangerProcessor flanger;
        // waitForGrid gives up after its timeout and returns false; stopping here avoids measuring
        // an LFO whose grid is not yet in use.
        ASSERT_TRUE(LfoTestSupport::waitForGrid(*flanger.getLFO().getGenerator()));
        // No feedback and a spread of 100 % leave each channel as its own input, delayed and
        // otherwise unchanged, so the wet signal can be compared with the input directly.
        holdStill(flanger, -1.0f, depthMs, 0.0f, 100.0f);
        EffectHarness harness(flanger);
        harness.prepare(48000.0, 480);
        const double w = juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
        // Both inputs can be evaluated between samples, which gives the exact answer for a lag of
        // 100.25. Cubic interpolation reproduces a straight line up to rounding, so the ramp gets
        // the tight limit; the sine, at 48 samples per period, is allowed an interpolation error
        // of 0.001.
        auto input = [&](double n) { return ramp ? 1.0e-5 * n : 0.5 * std::sin(w * n); };
        for (int b = 0; b < 40; ++b)
        {
            // The sample count runs on across blocks, so the input has no jump at a block edge
            // that would disturb the interpolation.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i)
                    harness.getBuffer().setSample(c, i, (float) input((double) (b * 480 + i)));
            harness.processBlock();
            if (b < 20) // the fade-in
                continue;
            for (int i = 0; i < 480; ++i)
                ASSERT_NEAR(flanger.getWet().getSample(0, i), input((double) (b * 480 + i) - 100.25),
                            ramp ? 1.0e-6 : 1.0e-3)
                    << (ramp ? "ramp" : "sine") << " block " << b << " sample " << i;
        }
    }
}

TEST(FlangerProcessor, FeedbackEchoesFallByHalfAndStayFinite)
{
    FlangerProcessor flanger;
    ASSERT_TRUE(LfoTestSupport::waitForGrid(*flanger.getLFO().getGenerator()));
    holdStill(flanger, 1.0f, 0.1f, 50.0f, 100.0f); // a lag of exactly 72 samples at 48 kHz
    EffectHarness harness(flanger);
    harness.prepare(48000.0, 480);
    // The impulse comes only after these blocks, so that the fade-in and the LFO's rise to +1 do
    // not affect the echoes.
    harness.processBlocks(20);
    std::vector<float> wet;
    harness.processBlocks(
        2,
        [](juce::AudioBuffer<float>& b, int index) {
            b.clear();
            if (index == 0)
                Signals::impulse(b, 0, 1.0f);
        },
        [&](const juce::AudioBuffer<float>&, int) {
            const auto w = channel(flanger.getWet(), 0);
            wet.insert(wet.end(), w.begin(), w.begin() + 480);
        });
    // Starting at 2 makes the first limit 1, the height of the impulse. From then on each echo is
    // held to half the one before, so the thirteenth and last, at sample 936, is at most about
    // 0.00025.
    float previous = 2.0f;
    for (int k = 1; k * 72 < 960; ++k)
    {
        const float echo = wet[(size_t) (k * 72)];
        EXPECT_GT(echo, 0.0f) << "pass " << k;
        EXPECT_LE(echo, 0.5f * previous + 1.0e-6f) << "pass " << k; // at least 6 dB down per pass
        previous = echo;
    }

    // A minute of loud noise through the strongest feedback, the LFO moving: the harness checks every block.
    FlangerProcessor moving;
    moving.getMidiParam(FlangerProcessor::feedbackIndex)->setParamValue(50.0f);
    moving.getMidiParam(FlangerProcessor::freqIndex)->setParamValue(3.0f);
    EffectHarness longRun(moving);
    longRun.prepare(48000.0, 512);
    // 5625 blocks of 512 samples are 2,880,000 samples, exactly 60 s at 48 kHz.
    longRun.processBlocks(5625, [](juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, index, 1.0f); });
    EXPECT_EQ(longRun.getBlocksRun(), 5625);
}

TEST(FlangerProcessor, SpreadSetsTheWidthOfTheDelayedSignal)
{
    for (float spread : { 0.0f, 100.0f, 200.0f })
    {
        FlangerProcessor flanger;
        ASSERT_TRUE(LfoTestSupport::waitForGrid(*flanger.getLFO().getGenerator()));
        holdStill(flanger, 1.0f, 0.1f, 0.0f, spread);
        EffectHarness harness(flanger);
        harness.prepare(48000.0, 480);
        auto stereo = [](juce::AudioBuffer<float>& b, int index) {
            Signals::whiteNoise(b, index, 0.25f);
            juce::AudioBuffer<float> other(1, b.getNumSamples());
            // Offsetting the index by 1000 keeps the right channel's noise apart from the left's,
            // which uses 0 to 29. Equal channels would have no side signal, and Spread would show
            // no effect.
            Signals::whiteNoise(other, index + 1000, 0.25f);
            b.copyFrom(1, 0, other, 0, 0, b.getNumSamples());
        };
        std::vector<float> inLeft, inRight;
        for (int b = 0; b < 30; ++b) // the LFO rises to +1 over the first tenth of a second
        {
            stereo(harness.getBuffer(), b);
            const auto l = channel(harness.getBuffer(), 0), r = channel(harness.getBuffer(), 1);
            inLeft.insert(inLeft.end(), l.begin(), l.end());
            inRight.insert(inRight.end(), r.begin(), r.end());
            harness.processBlock();
        }
        const auto& wet = flanger.getWet();
        for (int i = 0; i < 480; ++i)
        {
            // Index into the whole recorded input: sample 0 of the last block is 13920, so its
            // delayed value comes from 13848, in the block before.
            const size_t source = (size_t) (29 * 480 + i - 72); // the lag is a whole 72 samples
            const float mid = 0.5f * (inLeft[source] + inRight[source]);
            // Spread scales the side signal only. At 0 both channels carry the mid, at 100 they
            // equal the delayed inputs, and at 200 the left becomes 1.5 L - 0.5 R.
            const float side = 0.5f * (inRight[source] - inLeft[source]) * spread / 100.0f;
            ASSERT_NEAR(wet.getSample(0, i), mid - side, 1.0e-5f) << spread << " % sample " << i;
            ASSERT_NEAR(wet.getSample(1, i), mid + side, 1.0e-5f) << spread << " % sample " << i;
            if (spread == 0.0f)
            {
                ASSERT_EQ(wet.getSample(0, i), wet.getSample(1, i));
            }
        }
    }
}

TEST(FlangerProcessor, DisplayQueuesTakeEveryTenthWetSampleAcrossBlocks)
{
    FlangerProcessor flanger;
    EffectHarness harness(flanger);
    harness.prepare(48000.0, 512);
    auto queues = { flanger.getLockFreeQueue(0), flanger.getLockFreeQueue(1) };
    for (int b = 0; b < 2; ++b)
    {
        harness.processBlocks(1, noise);
        // The queue is read after each block, so the count is that block's own share. The first
        // block gives samples 0 to 500 in steps of 10, the second 2 to 502; the phase moves on by
        // 512 mod 10 = 2 per block and ends at 4.
        const int first = b == 0 ? 0 : 2;
        int c = 0;
        for (const auto& queue : queues)
        {
            juce::Array<float> ring;
            ring.resize(200);
            const int count = queue->readToArray(&ring, 0);
            ASSERT_EQ(count, 51) << "block " << b;
            for (int k = 0; k < count; ++k)
                ASSERT_EQ(ring[k], flanger.getWet().getSample(c, first + 10 * k)) << "block " << b << " value " << k;
            ++c;
        }
    }
    EXPECT_EQ(flanger.getQueuePhase(), 4);
}

TEST(FlangerProcessor, ASlowLongMeasureChangesNothingAndAllocatesNothing)
{
    std::vector<std::vector<float>> outputs;
    // Four beats at 120 bpm last 2 s, twenty beats at 20 bpm last 60 s. The line must stay at
    // 96000 samples, 2 s at 48 kHz, in both cases, and the output must match exactly.
    for (const auto& [bpm, beats] : { std::pair { 120.0, 4 }, std::pair { 20.0, 20 } })
    {
        FlangerProcessor flanger;
        EffectHarness harness(flanger); // counts allocations in every block
        harness.getPlayHead().bpm = bpm;
        harness.getPlayHead().numerator = beats;
        harness.prepare(48000.0, 512);
        outputs.push_back(harness.render(48000 * 4, noise));
        EXPECT_EQ(flanger.getLineLength(), 96000);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(FlangerProcessor, BlockSizeDoesNotMoveTheReadAt192kHz)
{
    std::vector<std::vector<float>> outputs;
    for (int block : { 64, 4096 })
    {
        FlangerProcessor flanger;
        flanger.getMidiParam(FlangerProcessor::depthIndex)->setParamValue(20.0f);
        flanger.getMidiParam(FlangerProcessor::freqIndex)->setParamValue(0.1f);
        EffectHarness harness(flanger);
        harness.prepare(192000.0, block);
        // 1 kHz at 192 kHz has a period of 192 samples, so the start phase follows from the
        // block's first sample modulo 192. Block 1 of 4096 samples and block 64 of 64 samples both
        // start a third of a turn in, which gives both runs the same continuous tone.
        auto tone = [block](juce::AudioBuffer<float>& b, int index) {
            Signals::sine(b, 1000.0, 192000.0, 0.5f,
                          juce::MathConstants<double>::twoPi * (double) ((index * block) % 192) / 192.0);
        };
        outputs.push_back(harness.render(192000 * 2, tone));
    }
    // The ramp from no depth lasts one block and so differs between the two sizes; the first
    // 192000 values are left out to get past it.
    for (size_t i = 192000; i < outputs[0].size(); ++i)
        ASSERT_NEAR(outputs[0][i], outputs[1][i], 1.0e-5f) << "sample " << i;
}
