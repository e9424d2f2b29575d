/*
 * Checks a fader that adds a falling copy of a source to a block while it raises the block's own
 * level back to 0 dB. The tests queue fades with addFade, may set a starting level with setGaindB,
 * then read what processFades makes of a block. Every processFades call moves the fader on by the
 * block's length, so a fade lands relative to what was mixed before it. Silent blocks show the
 * fades by themselves, constant blocks show the level ramp, and exact comparisons are used where
 * two ways of mixing must agree bit for bit.
 */
#include "sampler/SkipFader.h"

#include "support/AllocationCounter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> constantSource(int channels, int length, float value)
{
    juce::AudioBuffer<float> b(channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), value, length);
    return b;
}

// Because the block is cleared first, the result holds just the pending fades. Calls that ignore
// the result still matter: they move the fader on by length samples.
juce::AudioBuffer<float> mixSilence(SkipFader& fader, int length, int channels = 2)
{
    juce::AudioBuffer<float> out(channels, length);
    out.clear();
    fader.processFades(out);
    return out;
}

struct SkipFaderTest : ::testing::Test
{
    SkipFaderTest() { fader.setFadeLength(960); }
    SkipFader fader;
};
} // namespace

TEST_F(SkipFaderTest, FadeFallsLinearlyToZeroOverOneFadeLength)
{
    const auto source = constantSource(2, 4000, 1.0f);
    fader.addFade(100.0, source, 0.5f, 1.0f);
    const auto out = mixSilence(fader, 2000);

    // The ramp divides by 959, not 960, so its first sample has the full gain of 0.5 and its 960th
    // is exactly 0. The source has 3900 samples left from position 100, so nothing shortens the
    // fade.
    for (int k = 0; k < 960; ++k)
        ASSERT_NEAR(out.getSample(1, k), 0.5f * (1.0f - (float) k / 959.0f), 1e-6f) << k;
    for (int k = 960; k < 2000; ++k)
        ASSERT_EQ(out.getSample(0, k), 0.0f) << k;
}

TEST_F(SkipFaderTest, UselessFadesAreDropped)
{
    const auto source = constantSource(2, 4000, 1.0f);
    struct Case
    {
        const char* name;
        double start;
        float gain;
        float speed;
    };
    const Case cases[] {
        { "30 samples before the end", 3970.0, 1.0f, 1.0f },
        { "gain 0.00005", 100.0, 0.00005f, 1.0f },
        { "speed 0.0005", 100.0, 1.0f, 0.0005f },
        { "start before 0", -1.0, 1.0f, 1.0f },
        { "start past the end", 4000.0, 1.0f, 1.0f },
        { "NaN start", std::nan(""), 1.0f, 1.0f },
    };
    // One fader serves every case. Mixing 1000 samples outlasts a 960-sample fade, so a fade
    // wrongly accepted in one case is used up before the next and fails under its own name.
    for (const auto& c : cases)
    {
        fader.addFade(c.start, source, c.gain, c.speed);
        const auto out = mixSilence(fader, 1000);
        EXPECT_EQ(Meters::energy(out.getReadPointer(0), 1000), 0.0) << c.name;
    }
}

TEST_F(SkipFaderTest, FadeAtSpeedTwoStopsAtTheSourceEnd)
{
    const auto source = constantSource(2, 1200, 1.0f);
    fader.addFade(0.0, source, 1.0f, 2.0f);
    const auto out = mixSilence(fader, 960);

    // Reads stop once r + 1 passes the last sample: r = 2k stays readable up to k = 599.
    EXPECT_GT(out.getSample(0, 599), 0.0f);
    for (int k = 600; k < 960; ++k)
        ASSERT_EQ(out.getSample(0, k), 0.0f) << k;
}

TEST_F(SkipFaderTest, TwoFadesAtOnePositionAreSummed)
{
    auto source = constantSource(2, 4000, 0.25f);
    // Doubling the second channel to 0.5 makes the channels differ, so swapped channels would
    // show. At the ramp's first sample the two fades give 0.25 + 0.25 and 0.5 + 0.5.
    source.applyGain(1, 0, 4000, 2.0f);
    fader.addFade(10.0, source, 1.0f, 1.0f);
    fader.addFade(10.0, source, 1.0f, 1.0f);
    const auto out = mixSilence(fader, 10);

    EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(out.getSample(1, 0), 1.0f);
}

TEST_F(SkipFaderTest, WholeSampleFadesAddTheFallingRampSampleBySample)
{
    // The fast path of whole starts at speed 1, against the fade written out one sample at a time: full and
    // shortened fades, gains other than 1, an odd length, and fades that wrap at the end of the fader's ring
    // (ten fade lengths). Two fades at once are summed in the order they were added.
    struct Case
    {
        const char* name;
        int sourceLength, start, advance;
        float gain;
    };
    // The ring holds 9600 samples. After an advance of 9000 a 960-sample fade would end at 9960,
    // so it wraps. In the last case 502 samples remain for the first fade and 499 for the second,
    // which gives the odd length, and both cross the end from 9400.
    const Case cases[] {
        { "full length", 8000, 100, 0, 1.0f },
        { "full length at gain 0.3, wrapping", 8000, 37, 9000, 0.3f },
        { "shortened by the source's end", 1500, 1000, 0, 0.7f },
        { "shortened, odd, wrapping", 1500, 998, 9400, 1.3f },
    };
    const auto noise = Signals::stereoNoise(8000, 11, -0.5f, 0.5f);
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> source(2, c.sourceLength);
        for (int ch = 0; ch < 2; ++ch)
            source.copyFrom(ch, 0, noise, ch, 0, c.sourceLength);
        SkipFader f;
        f.setFadeLength(960);
        // A new fader per case starts at the ring's beginning, so mixing c.advance samples puts
        // the next fade at exactly that ring position.
        mixSilence(f, c.advance);
        f.addFade((double) c.start, source, c.gain, 1.0f);
        // The last argument delays the fade by 2 samples, so the two overlap with different
        // offsets, lengths and gains.
        f.addFade((double) c.start + 3.0, source, 0.5f, 1.0f, 2);
        const auto out = mixSilence(f, 1000);

        // A fade near the source's end is shortened to the samples left: 1500 - 1000 gives a ramp
        // of 500 that falls over 499 steps.
        const auto n = (float) std::min(960, c.sourceLength - c.start);
        const auto n2 = (float) std::min(960, c.sourceLength - c.start - 3);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 1000; ++k)
            {
                const float* x = source.getReadPointer(ch);
                float expected = 0.0f;
                // The sample after the one read must exist too, so the source's last sample is not
                // used. With start 1000 and length 1500, k = 498 is the last to count; a shortened
                // ramp would be 0 at k = 499 anyway.
                if ((float) k < n && c.start + k + 1 < c.sourceLength)
                    expected += (1.0f - (float) k / (n - 1.0f)) * c.gain * x[c.start + k];
                const int k2 = k - 2;
                if (k2 >= 0 && (float) k2 < n2 && c.start + 3 + k2 + 1 < c.sourceLength)
                    expected += (1.0f - (float) k2 / (n2 - 1.0f)) * 0.5f * x[c.start + 3 + k2];
                // The comparison is exact, so the order of the multiplications and additions above
                // matters: float arithmetic rounds differently when regrouped, and tidying the
                // expression can break the test.
                ASSERT_EQ(out.getSample(ch, k), expected) << c.name << ", channel " << ch << ", sample " << k;
            }
    }
}

TEST_F(SkipFaderTest, GainRampReachesUnityExactlyAtTheLastRampSample)
{
    fader.setGaindB(-80.0f);
    auto block = constantSource(2, 1200, 1.0f);
    fader.processFades(block);

    // With no fades pending, a block of ones shows the gain itself. Each sample climbs 80 / 960 =
    // 0.083 dB, and the first is already one step up, at -79.917 dB.
    for (int k = 0; k < 959; ++k)
    {
        const double db = 20.0 * std::log10((double) block.getSample(0, k));
        ASSERT_NEAR(db, -80.0 + 80.0 * (k + 1) / 960.0, 1e-3) << "linear in decibels at " << k;
    }
    // Sample 958 is still one step, 0.083 dB, below unity. The next must be exactly 1, without
    // rounding left over, so that later audio passes unchanged.
    EXPECT_LT(block.getSample(0, 958), 1.0f);
    EXPECT_EQ(block.getSample(0, 959), 1.0f) << "the 960th mixed sample";
    EXPECT_EQ(block.getSample(1, 1199), 1.0f);
}

TEST_F(SkipFaderTest, ZeroDecibelStartChangesNothing)
{
    fader.setGaindB(0.0f);
    auto block = constantSource(2, 100, 0.7f);
    fader.processFades(block);
    // Exact equality: a ramp that starts at its target must leave the samples untouched, not
    // merely close.
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(block.getSample(0, k), 0.7f);
}

TEST_F(SkipFaderTest, BelowMinusHundredDecibelsOnlyTheFadesAreHeard)
{
    const auto source = constantSource(2, 4000, 1.0f);
    fader.addFade(0.0, source, 1.0f, 1.0f);
    fader.setGaindB(-120.0f);
    auto block = constantSource(2, 200, 0.9f);
    fader.processFades(block);

    // The ramp passes -100 dB after 160 of its 960 steps; until then the block's own signal is silent.
    for (int k = 0; k < 159; ++k)
        ASSERT_NEAR(block.getSample(0, k), 1.0f - (float) k / 959.0f, 1e-6f) << k;
}

TEST_F(SkipFaderTest, MonoBlockMixesTheFirstChannelOnly)
{
    auto source = constantSource(2, 4000, 1.0f);
    source.applyGain(1, 0, 4000, 3.0f);
    fader.addFade(0.0, source, 1.0f, 1.0f);

    const auto mono = mixSilence(fader, 1, 1);
    EXPECT_FLOAT_EQ(mono.getSample(0, 0), 1.0f);
    // The mono call used up one sample of both channels. The second channel therefore continues at
    // ramp step 1 rather than starting over at step 0, and its tripled level tells it from the
    // first.
    const auto stereo = mixSilence(fader, 1);
    EXPECT_FLOAT_EQ(stereo.getSample(1, 0), 3.0f * (1.0f - 1.0f / 959.0f)) << "the second channel kept its fade";
}

TEST_F(SkipFaderTest, ShorterFadeLengthRestartsAtTheBufferStart)
{
    const auto source = constantSource(2, 4000, 1.0f);
    // Moves the fader away from its starting position, so that the change of fade length has
    // something to reset.
    mixSilence(fader, 700);
    fader.setFadeLength(100);
    EXPECT_EQ(fader.getFadeLength(), 100);

    fader.addFade(0.0, source, 1.0f, 1.0f);
    const auto out = mixSilence(fader, 200);
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 1.0f);
    EXPECT_EQ(out.getSample(0, 100), 0.0f);
}

// A player jumping in a 440 Hz tone: the fader must take the click at the cut down by a wide margin.
TEST_F(SkipFaderTest, JumpClickEnergyDropsWithTheFade)
{
    constexpr int jumpAt = 600, length = 2400;
    juce::AudioBuffer<float> source(2, 48000);
    const auto tone = Signals::sine(440.0, 48000.0, 48000);
    for (int c = 0; c < 2; ++c)
        source.copyFrom(c, 0, tone.data(), 48000);

    const auto render = [&](bool withFade) {
        SkipFader f;
        f.setFadeLength(960);
        juce::AudioBuffer<float> out(2, length);
        const int oldStart = 1000, newStart = 20027; // a jump to the opposite phase
        for (int c = 0; c < 2; ++c)
        {
            out.copyFrom(c, 0, source, c, oldStart, jumpAt);
            out.copyFrom(c, jumpAt, source, c, newStart, length - jumpAt);
        }

        juce::dsp::AudioBlock<float> whole(out);
        // The part before the jump goes through first, so that the fader stands at the cut when
        // the fade is added.
        f.processFades(whole.getSubBlock(0, jumpAt));
        if (withFade)
        {
            // The fade continues the old passage from source sample 1600, just where playback left
            // it, while the new passage rises from -80 dB. Together they keep the signal
            // continuous at the cut.
            f.addFade(oldStart + jumpAt, source, 1.0f, 1.0f);
            f.setGaindB(-80.0f);
        }
        f.processFades(whole.getSubBlock(jumpAt, length - jumpAt));
        return out;
    };

    // Click energy: the second difference around the cut, where a smooth tone has almost none.
    const auto clickEnergy = [](const juce::AudioBuffer<float>& b) {
        double e = 0;
        const float* x = b.getReadPointer(0);
        // The window runs from 50 samples before the cut to 1000 after it, so it takes in the
        // whole 960-sample fade and counts any click at the fade's end as well.
        for (int k = jumpAt - 50; k < jumpAt + 1000; ++k)
        {
            const double d2 = (double) x[k + 1] - 2.0 * (double) x[k] + (double) x[k - 1];
            e += d2 * d2;
        }
        return e;
    };

    // Energies are compared, hence the factor 10: more than 20 dB means less than a hundredth of
    // the click energy is left.
    const double reduction = 10.0 * std::log10(clickEnergy(render(false)) / clickEnergy(render(true)));
    EXPECT_GT(reduction, 20.0);
}

TEST_F(SkipFaderTest, AddingAndMixingAllocateNothing)
{
    const auto source = constantSource(2, 4000, 1.0f);
    juce::AudioBuffer<float> block(2, 512);
    block.clear();

    // Counting starts after the buffers exist, so their own allocations stay out. Blocks of 512
    // are shorter than the 960-sample fades, so fades from successive rounds overlap.
    AllocationCounter::Scope scope;
    for (int i = 0; i < 10; ++i)
    {
        fader.addFade(100.0 * i, source, 1.0f, 1.3f);
        fader.setGaindB(-80.0f);
        fader.processFades(block);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST_F(SkipFaderTest, BlocksOfAnySizeMixWhatOneLongBlockMixes)
{
    // Fades delayed past the blocks they were added in, a ramp that runs across block edges, and stretches with
    // nothing pending in between: mixed in short blocks they must give the long block's samples exactly.
    const auto source = Signals::sine(440.0, 48000.0, 8000);
    juce::AudioBuffer<float> stereo(2, (int) source.size());
    for (int c = 0; c < 2; ++c)
        stereo.copyFrom(c, 0, source.data(), (int) source.size());

    SkipFader inBlocks;
    inBlocks.setFadeLength(960);
    const auto program = [&stereo](SkipFader& f) {
        // This fade covers samples 300 to 1259 and the next 1500 to 2459, which leaves a gap with
        // nothing pending. The start at 10.5 lies between two source samples, while 2000 is a
        // whole start.
        f.addFade(10.5, stereo, 1.0f, 1.0f, 300);
        f.addFade(2000.0, stereo, 0.5f, 1.0f, 1500);
        f.setGaindB(-40.0f);
    };
    program(fader);
    program(inBlocks);

    const int total = 6000;
    juce::AudioBuffer<float> whole(2, total), pieces(2, total);
    for (auto* b : { &whole, &pieces })
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(b->getWritePointer(c), 0.25f, total);
    fader.processFades(whole);
    juce::dsp::AudioBlock<float> block(pieces);
    // The block sizes run 1, 4, 13, 40, 121, 364, 392 and so on, staying between 1 and 701, and
    // the last one is cut to end at 6000.
    for (int from = 0, size = 1; from < total; from += size, size = size * 3 % 701 + 1)
        inBlocks.processFades(block.getSubBlock((size_t) from, (size_t) std::min(size, total - from)));

    // The second fade, 1500 samples in, is heard over the ramped-up block, and the block holds 0.25 after it.
    EXPECT_GT(std::abs(whole.getSample(0, 1600) - 0.25f), 0.01f);
    EXPECT_EQ(whole.getSample(0, 5000), 0.25f);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < total; ++k)
            ASSERT_EQ(pieces.getSample(c, k), whole.getSample(c, k)) << "channel " << c << ", sample " << k;
}
