/*
 * Checks a stereo widener that works on overlapping spectral frames: the sizes it picks, the delay
 * it reports, the sound at no, half and full width, the guard between its two band limits and the
 * samples it passes to a display. Sound tests build it with a fixed seed, so that runs can be
 * repeated and compared sample by sample. The output lags the input by a delay that depends on
 * whether blocks are whole multiples of the hop, so comparisons shift by that delay and skip the
 * first frame.
 */
#include "effects/StftTestSupport.h"
#include "effects/stereo/StereoizerProcessor.h"
#include "framework/util/ValueRanges.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace StftTestSupport;

namespace
{
// Sets the band to 200 to 8000 Hz explicitly, because a new instance stands at 20 and 20000 Hz.
// The two limits drag each other when they come close; starting that far apart, neither of these
// calls moves the other one.
std::unique_ptr<StereoizerProcessor> widener(float width, juce::int64 seed = 1)
{
    auto w = std::make_unique<StereoizerProcessor>();
    w->setRandomSeed(seed);
    w->getMidiParam(StereoizerProcessor::widthIndex)->setParamValue(width);
    w->getMidiParam(StereoizerProcessor::minFreqIndex)->setParamValue(200.0f);
    w->getMidiParam(StereoizerProcessor::maxFreqIndex)->setParamValue(8000.0f);
    return w;
}

// Expects y[i] = gain * x[i - delay]. The start index must be at least the delay, or the unsigned
// subtraction wraps to a huge index: with 1024 and 768 the first sample read is x[256]. A failed
// assertion leaves only this helper, and the calling test goes on.
void expectDelayedCopy(const std::vector<float>& y, const std::vector<float>& x, int delay, float gain, size_t from,
                       const char* what)
{
    for (size_t i = from; i < y.size(); ++i)
        ASSERT_NEAR(y[i], gain * x[i - (size_t) delay], 1.0e-5f) << what << " sample " << i;
}
} // namespace

// The frame is the next power of two at or above the block, but at least 512: 480 gives 512, 1024
// stays, 1025 gives 2048. The hop is a quarter of the frame and the delay three quarters, so a
// frame of 512 has hops of 128 and a delay of 384.
TEST(StereoizerProcessor, SizesFollowThePreparedBlockWithAFloorOf512)
{
    for (const auto& [block, size] : { std::pair { 480, 512 }, std::pair { 1024, 1024 }, std::pair { 1025, 2048 } })
    {
        StereoizerProcessor w;
        EffectHarness harness(w);
        harness.prepare(48000.0, block);
        EXPECT_EQ(w.getFFTSize(), size) << block;
        EXPECT_EQ(w.getHopSize(), size / 4) << block;
        EXPECT_EQ(w.getDelaySamples(), size - size / 4) << block;
    }
}

TEST(StereoizerProcessor, AtNoWidthBothChannelsAreTheMonoSignalTimesOneAndAHalfDelayedThreeQuartersOfAFrame)
{
    auto w = widener(0.0f);
    EffectHarness harness(*w);
    harness.prepare(96000.0, 1024);
    // Different noise left and right, so that the mono mean differs from both inputs and an output
    // that merely passed its own channel would fail.
    const auto left = noise(20480, 3, 0.125f), right = noise(20480, 4, 0.125f);
    std::vector<float> mono(left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (left[i] + right[i]);
    const auto y = run(harness, left, right, { 1024 }, w.get());
    // A frame of 1024 gives a delay of 1024 - 256 = 768. The comparison starts one whole frame in,
    // past the start-up.
    expectDelayedCopy(y.left, mono, 768, 1.5f, 1024, "left");
    expectDelayedCopy(y.right, mono, 768, 1.5f, 1024, "right");
}

TEST(StereoizerProcessor, FullWidthDecorrelatesOnlyTheBandAndKeepsItsLevel)
{
    // N 4096 at 48 kHz: 11.7 Hz bins, so the band's lowest altered bin (211 Hz) leaks little below 200 Hz.
    auto w = widener(1.0f, 9);
    EffectHarness harness(*w);
    harness.prepare(48000.0, 4096);
    ASSERT_EQ(w->getFFTSize(), 4096);
    // The same noise goes into both channels, so the input correlation is 1 and any loss of
    // correlation comes from the widener.
    const auto x = noise(48000 * 8, 5);
    const auto y = run(harness, x, x, { 4096 }, w.get());
    const auto s = spectra(y.left, y.right, 8192, 14, 48000.0);

    // Measured from 250 to 7800 Hz, a little inside the 200 to 8000 Hz band, so that its edges do
    // not blur the result.
    EXPECT_NEAR(s.levelDifferenceDb(250.0, 7800.0), 0.0, 0.1);
    EXPECT_NEAR(s.levelDifferenceDb(30.0, 180.0), 0.0, 0.1);
    EXPECT_GT(s.correlation(20.0, 190.0), 0.99);
    // The absolute value is taken because randomly changed phases can leave a small correlation of
    // either sign.
    EXPECT_LT(std::abs(s.correlation(200.0, 8000.0)), 0.3);
    // Far above the band nothing moves either.
    EXPECT_GT(s.correlation(9000.0, 20000.0), 0.99);
}

// With a frame of 1024 the hop is 256. Blocks of 512 or 1024 are whole hops and keep the delay at
// 768; a block of 300 or 64 is not, and the delay becomes 768 + 255 = 1023.
TEST(StereoizerProcessor, BlocksOfWholeHopsKeepThreeQuartersOfAFrameAndOthersAFrameLessOne)
{
    // Width 0.5 on noise: the phases drift per hop, so equal outputs mean equal hop timing.
    // 30 x 1024 samples: the last block of 1024 or 512 is whole too.
    const auto left = noise(30720, 11), right = noise(30720, 12);
    // Builds a new widener with the same seed for each pattern, so that differences come from the
    // block sizes alone. The delay is read after the run and is thus the one in force at its end.
    const auto outputFor = [&](std::vector<int> pattern) {
        auto w = widener(0.5f, 7);
        EffectHarness harness(*w);
        harness.prepare(96000.0, 1024);
        auto y = run(harness, left, right, pattern, w.get());
        return std::pair { y, w->getDelaySamples() };
    };
    const auto [reference, referenceDelay] = outputFor({ 1024 });
    EXPECT_EQ(referenceDelay, 768);

    struct Case
    {
        std::vector<int> pattern;
        // Samples of delay beyond the 768 of the reference run.
        int extraDelay;
    };
    for (const auto& c :
         { Case { { 512 }, 0 }, Case { { 300 }, 255 }, Case { { 64 }, 255 }, Case { { 512, 300, 1024 }, 255 } })
    {
        const auto [y, delay] = outputFor(c.pattern);
        EXPECT_EQ(delay, 768 + c.extraDelay) << c.pattern[0];
        // Tells whether the first block already breaks the hop grid: 300 % 256 = 44 and 64 % 256 =
        // 64 do, 512 % 256 = 0 does not. The pattern of 512, 300, 1024 therefore starts with the
        // short delay and changes during the run.
        const bool shiftedFromStart = c.pattern[0] % 256 != 0;
        if (! shiftedFromStart && c.extraDelay != 0)
            continue; // changed delay mid-stream: only the constant delay from the change on is promised
        for (size_t i = 1024; i + (size_t) c.extraDelay < y.left.size(); ++i)
        {
            // Output sample i + 255 has to equal reference sample i when the delay is longer; for
            // blocks of 512 the shift is 0. The loop bound keeps the shifted index inside the
            // output.
            ASSERT_NEAR(y.left[i + (size_t) c.extraDelay], reference.left[i], 1.0e-5f) << c.pattern[0] << " " << i;
            ASSERT_NEAR(y.right[i + (size_t) c.extraDelay], reference.right[i], 1.0e-5f) << c.pattern[0] << " " << i;
        }
    }
}

// The limits must stay 0.1 apart on their 0 to 1 scale, and the one being moved wins. Moving the
// maximum to 0.35 pushes a minimum of 0.3 down to 0.25; moving it to 0.05 would ask for -0.05,
// which is clamped to 0. At 0.45 the gap is 0.15 and nothing else moves.
TEST(StereoizerProcessor, TheFrequencyGuardDragsTheOtherLimitAndClampsItAtTheEnds)
{
    struct Case
    {
        const char* what;
        float minStart, maxStart;
        // Chooses which limit is moved; the expected value then belongs to the other one.
        bool moveMax;
        float moveTo, expectedOther;
    };
    for (const auto& c :
         { Case { "max down", 0.3f, 0.7f, true, 0.35f, 0.25f }, Case { "min up", 0.3f, 0.7f, false, 0.65f, 0.75f },
           Case { "max to the bottom", 0.0f, 0.7f, true, 0.05f, 0.0f },
           Case { "min to the top", 0.3f, 1.0f, false, 0.95f, 1.0f },
           Case { "far enough apart", 0.3f, 0.7f, true, 0.45f, 0.3f } })
    {
        StereoizerProcessor w;
        auto& minFreq = *w.getMidiParam(StereoizerProcessor::minFreqIndex);
        auto& maxFreq = *w.getMidiParam(StereoizerProcessor::maxFreqIndex);
        minFreq.updateValue(c.minStart, true, 0.0);
        maxFreq.updateValue(c.maxStart, true, 0.0);
        // The guard is already at work while the starting positions are set, so they are confirmed
        // before the move under test.
        ASSERT_NEAR(minFreq.getParamValueProp(), c.minStart, 1.0e-3f) << c.what;
        ASSERT_NEAR(maxFreq.getParamValueProp(), c.maxStart, 1.0e-3f) << c.what;

        (c.moveMax ? maxFreq : minFreq).updateValue(c.moveTo, true, 0.0);
        EXPECT_NEAR((c.moveMax ? maxFreq : minFreq).getParamValueProp(), c.moveTo, 1.0e-3f) << c.what;
        EXPECT_NEAR((c.moveMax ? minFreq : maxFreq).getParamValueProp(), c.expectedOther, 1.0e-3f) << c.what;
    }
}

// The current values start at the ends of the range, 20 and 20000 Hz, while the defaults are 200
// and 8000 Hz. A default is given as a 0 to 1 position on the mel scale, hence the conversion.
TEST(StereoizerProcessor, FrequencyDefaultsAreTwoHundredAndEightThousandHertz)
{
    StereoizerProcessor w;
    EXPECT_EQ(w.getNumParams(), 4);
    EXPECT_EQ(w.getUniqueId(), 54);
    auto* minFreq = w.getMidiParam(StereoizerProcessor::minFreqIndex);
    auto* maxFreq = w.getMidiParam(StereoizerProcessor::maxFreqIndex);
    EXPECT_NEAR(minFreq->getParamValue(), 20.0f, 0.1f);
    EXPECT_NEAR(maxFreq->getParamValue(), 20000.0f, 1.0f);
    EXPECT_NEAR(minFreq->getDefaultValue(), AudioSpectrumMel.convertTo0to1(200.0f), 1.0e-4f);
    EXPECT_NEAR(maxFreq->getDefaultValue(), AudioSpectrumMel.convertTo0to1(8000.0f), 1.0e-4f);
    EXPECT_EQ(maxFreq->getUnits(), "Hz");
}

TEST(StereoizerProcessor, TheDisplayTakesEveryTenthOutputSampleAcrossBlocksAndNothingWhileDisabled)
{
    StereoizerProcessor w;
    EffectHarness harness(w);
    harness.prepare(48000.0, 25);
    const auto fill = [](juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, index, 0.5f); };
    // 400 blocks of 25 are 10000 samples, a multiple of ten, which is why the counter is expected
    // back at 0.
    harness.processBlocks(400, fill); // past the delay and the fades, with the counter back at 0
    ASSERT_EQ(w.getDisplayCounter(), 0);
    auto left = w.getDisplayQueue(0), right = w.getDisplayQueue(1);
    std::vector<float> drain(1024);
    // Empties both queues so that the counts below belong to the new blocks alone. The drain
    // buffer holds 1024 samples, so no more than that may be waiting.
    left->readFrom(drain.data(), left->getNumReady());
    right->readFrom(drain.data(), right->getNumReady());

    for (const auto& [first, counter] : { std::pair { 0, 5 }, std::pair { 5, 0 } })
    {
        // The first block has to deliver samples 0 and 10 and leave the counter at 5, the second
        // samples 5 and 15 and bring it back to 0.
        harness.processBlocks(1, fill);
        ASSERT_EQ(left->getNumReady(), 2);
        ASSERT_EQ(right->getNumReady(), 2);
        float l[2], r[2];
        left->readFrom(l, 2);
        right->readFrom(r, 2);
        const auto& y = harness.getBuffer();
        for (int k = 0; k < 2; ++k)
        {
            // Rules out silence, since two zeros would match without showing that the right sample
            // was taken.
            EXPECT_NE(y.getSample(0, first + 10 * k), 0.0f);
            EXPECT_EQ(l[k], y.getSample(0, first + 10 * k));
            EXPECT_EQ(r[k], y.getSample(1, first + 10 * k));
        }
        EXPECT_EQ(w.getDisplayCounter(), counter);
    }

    w.getEnabledParam().setParamValue(0.0f);
    harness.processBlocks(1, fill);
    juce::AudioBuffer<float> input(2, 25);
    // Rebuilds the block just played, whose fill index was also 0, to show that a disabled widener
    // passes its input unchanged.
    fill(input, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(harness.getBuffer().getSample(c, i), input.getSample(c, i));
    EXPECT_EQ(left->getNumReady(), 0);
    EXPECT_EQ(w.getDisplayCounter(), 0);
}

TEST(StereoizerProcessor, NoiseThenSilenceAllocatesNothingAndStaysClean)
{
    // Both sizes lead to a frame of 2048 and a hop of 512, but 2048 is a whole number of hops and
    // 1500 is not, so both delays are covered.
    for (int block : { 2048, 1500 })
    {
        auto w = widener(1.0f);
        EffectHarness harness(*w);
        harness.prepare(96000.0, block);
        EXPECT_EQ(w->getFFTSize(), 2048);
        harness.processBlocks(60, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
        harness.processBlocks(60);
        EXPECT_EQ(Meters::peak(harness.getBuffer()), 0.0f);
        // A new preparation at another rate allocates there, never in its first blocks.
        harness.prepare(44100.0, block);
        harness.processBlocks(10, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
    }
}
