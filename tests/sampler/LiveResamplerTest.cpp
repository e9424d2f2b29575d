/*
 * Checks LiveResampler, which reads a stereo source at one speed per output sample and adds the
 * result into a destination. Most tests build a source with stereo(), pass it through read() with
 * a list of speeds and compare the output or the returned end position with values worked out by
 * hand. The fixture supplies a resampler prepared at 48000 Hz, and tests that need untouched
 * filter state or another setting make their own. Other tests cover the RIAA chains, the circular
 * reader with its mute at jumps, the whole-buffer converters and allocation in steady running.
 */
#include "sampler/LiveResampler.h"

#include "support/AllocationCounter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
// The right channel is the left times -0.5, so swapped or duplicated channels show up as a wrong
// level or sign.
juce::AudioBuffer<float> stereo(const std::vector<float>& left, float rightScale = -0.5f)
{
    juce::AudioBuffer<float> b(2, (int) left.size());
    for (int n = 0; n < (int) left.size(); ++n)
    {
        b.setSample(0, n, left[(size_t) n]);
        b.setSample(1, n, rightScale * left[(size_t) n]);
    }
    return b;
}

// Fills the destination with initial before the read, because the resampler adds to what is there:
// 0 gives the read alone, and another value shows up as an offset.
juce::AudioBuffer<float> read(LiveResampler& r, const juce::AudioBuffer<float>& source, float start,
                              const std::vector<float>& speeds, float* end = nullptr, float initial = 0.0f)
{
    juce::AudioBuffer<float> out(2, (int) speeds.size());
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(out.getWritePointer(c), initial, out.getNumSamples());
    const float e = r.resample_Using_Freq_Array(&source, out, juce::Array<float>(speeds.data(), (int) speeds.size()),
                                                start);
    if (end != nullptr)
        *end = e;
    return out;
}

struct LiveResamplerTest : ::testing::Test
{
    LiveResamplerTest() { resampler.prepareToPlay(48000); }
    LiveResampler resampler;
};
} // namespace

TEST_F(LiveResamplerTest, SpeedOneReproducesTheSourceFromTheStart)
{
    const auto source = stereo(Signals::sine(5000.0, 48000.0, 2000));
    // Starting at 100 with 500 speeds of 1 reads source samples 100 to 599. The exact comparison
    // means no filter or interpolation may alter them.
    const auto out = read(resampler, source, 100.0f, std::vector<float>(500, 1.0f));
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 500; ++n)
            ASSERT_EQ(out.getSample(c, n), source.getSample(c, 100 + n)) << "channel " << c << ", output " << n;
}

TEST_F(LiveResamplerTest, FirstSpeedBackwardsReadsBackFromTheStart)
{
    const auto source = stereo(Signals::sine(5000.0, 48000.0, 2000));
    // Output n must be sample 300 - n, so the first output is the start sample itself and the last
    // one is sample 101.
    const auto out = read(resampler, source, 300.0f, std::vector<float>(200, -1.0f));
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ(out.getSample(0, n), source.getSample(0, 300 - n)) << n;
}

TEST_F(LiveResamplerTest, ReturnsTheUnwrappedEndPositionAndAddsIntoTheDestination)
{
    const auto source = stereo(Signals::sine(500.0, 48000.0, 1000));
    std::vector<float> speeds(30, 1.25f); // 37.5 in all
    float end = 0;
    const auto out = read(resampler, source, 100.0f, speeds, &end, 0.5f);
    EXPECT_FLOAT_EQ(end, 137.5f);
    for (int n = 0; n < 30; ++n)
        EXPECT_GT(std::abs(out.getSample(0, n) - 0.5f), 0.0f);
    // A second resampler with no history repeats the read into a silent buffer. Reusing the first
    // would bring in whatever state its read left behind.
    LiveResampler fresh;
    fresh.prepareToPlay(48000);
    const auto alone = read(fresh, source, 100.0f, speeds);
    for (int n = 0; n < 30; ++n)
        ASSERT_FLOAT_EQ(out.getSample(1, n), 0.5f + alone.getSample(1, n)) << "the destination is added to";

    // A null source still moves the position: the 30 speeds sum to 37.5, and 100 + 37.5 comes
    // back.
    EXPECT_FLOAT_EQ(resampler.resample_Using_Freq_Array(nullptr, *const_cast<juce::AudioBuffer<float>*>(&out),
                                                        juce::Array<float>(speeds.data(), 30), 100.0f),
                    137.5f);
}

TEST_F(LiveResamplerTest, RedesignsOnlyForSpeedMovesOfHalfAPercent)
{
    const auto source = stereo(Signals::sine(500.0, 48000.0, 1000));
    // The move is measured from the last designed speed, here 1.0: 1.004 is 0.4 % away and keeps
    // the design, 1.006 is 0.6 % away and replaces it.
    read(resampler, source, 10.0f, { 1.004f });
    EXPECT_FLOAT_EQ(resampler.getDesignedSpeed(), 1.0f);
    read(resampler, source, 10.0f, { 1.006f });
    EXPECT_FLOAT_EQ(resampler.getDesignedSpeed(), 1.006f);
    read(resampler, source, 10.0f, { 0.005f });
    EXPECT_FLOAT_EQ(resampler.getDesignedSpeed(), 1.006f) << "near-stopped speeds keep the last design";
}

TEST_F(LiveResamplerTest, RiaaChainsShelveByNineDecibelsAndAreOffByDefault)
{
    const auto measure = [](bool recording, double frequency) {
        LiveResampler r;
        r.prepareToPlay(48000);
        r.setRiaaEnabled(true);
        auto b = stereo(Signals::sine(frequency, 48000.0, 48000));
        recording ? r.apply_RIAA_Recording(b, 0) : r.apply_RIAA_Playback(b, 0);
        // Measures the second half of one second of tone, after the filters' start-up has died
        // away.
        return Meters::gainDbAt(b.getReadPointer(0) + 24000, 24000, frequency / 48000.0);
    };
    // Recording cuts the lows and lifts the highs, and playback does the reverse by the same 9 dB.
    EXPECT_NEAR(measure(true, 10.0), -9.0, 0.6);
    EXPECT_NEAR(measure(true, 18000.0), 9.0, 0.6);
    EXPECT_NEAR(measure(false, 10.0), 9.0, 0.6);
    EXPECT_NEAR(measure(false, 18000.0), -9.0, 0.6);

    auto b = stereo(Signals::sine(1000.0, 48000.0, 256));
    const juce::AudioBuffer<float> copy(b);
    // The fixture's resampler never had RIAA enabled, so the call must leave the samples exactly
    // as they were.
    resampler.apply_RIAA_Recording(b, 0);
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(b.getSample(0, n), copy.getSample(0, n));
}

TEST_F(LiveResamplerTest, CircularReaderMutesAtAJumpAndFadesBackIn)
{
    // With a constant 1.0 in the left channel, that channel's output is the reader's gain itself.
    const auto source = stereo(std::vector<float>(1000, 1.0f));
    juce::AudioBuffer<float> out(2, 1500);
    std::vector<float> speeds(1500, 1.0f);
    // One speed of 300 among ones makes the read position leap at output 200. The read also passes
    // the end of the 1000-sample source once, and the single marker expected below shows that this
    // wrap isn't taken for a jump.
    speeds[200] = 300.0f;
    resampler.resampleFromCircularBuffer(source, out, speeds.data(), 10.0f, 1500);

    ASSERT_EQ(resampler.getJumpMarkers().size(), 1);
    EXPECT_EQ(resampler.getJumpMarkers()[0], 200.0f);
    EXPECT_EQ(out.getSample(0, 200), 0.0f);
    // Halfway up the fade: 500 samples after the jump the gain is 0.5, and by 1201 it is back at
    // 1, a rise over about 1000 samples.
    EXPECT_NEAR(out.getSample(0, 700), 0.5f, 1e-3f);
    EXPECT_EQ(out.getSample(0, 1201), 1.0f);
}

TEST_F(LiveResamplerTest, WholeBufferConvertersKeepTheLevel)
{
    // 22050 samples at 44100 Hz last half a second, which is the 24000 samples at 48000 Hz that
    // the outputs hold.
    const auto source = stereo(Signals::sine(1000.0, 44100.0, 22050));
    const double cycles = 1000.0 / 48000.0;
    std::atomic<float> progress { 0.0f };

    // Separate copies, so nothing one converter does to its input can reach the next.
    auto a = source, b = source, c = source;
    juce::AudioBuffer<float> linear(2, 24000), lagrange(2, 24000), sinc(2, 24000);
    resampler.resampleBufferNewPlaySpeed(a, linear);
    resampler.resampleUsingLagrange(b, lagrange, &progress);
    resampler.resampleUsingWindowedSinc(c, sinc);

    for (const auto* out : { &linear, &lagrange, &sinc })
    {
        // Skips 2000 samples at the front and 2800 at the back to keep edge effects out. The 19200
        // in between hold 400 whole cycles of the tone.
        EXPECT_NEAR(Meters::gainDbAt(out->getReadPointer(0) + 2000, 19200, cycles), 0.0, 0.1);
        EXPECT_NEAR(Meters::gainDbAt(out->getReadPointer(1) + 2000, 19200, cycles), 20.0 * std::log10(0.5), 0.1);
    }
    EXPECT_FLOAT_EQ(progress.load(), 1.0f);
}

TEST_F(LiveResamplerTest, SteadyStateAllocatesNothingWhileTheSpeedChangesEverySample)
{
    const auto source = stereo(Signals::sine(440.0, 48000.0, 48000));
    juce::AudioBuffer<float> out(2, 512);
    juce::Array<float> speeds;
    speeds.resize(512);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> speed(-2.5f, 2.5f);
    float position = 24000.0f;
    // A first call at speed 0, since resize() left zeros, gives the reader a chance to allocate
    // before the counting starts.
    position = resampler.resample_Using_Freq_Array(&source, out, speeds, position);

    AllocationCounter::Scope scope;
    for (int block = 0; block < 20; ++block)
    {
        for (auto& s : speeds)
            s = speed(random);
        position = resampler.resample_Using_Freq_Array(&source, out, speeds, position);
        // The circular reader has had no warm-up call, so even its first block must do without
        // allocating.
        resampler.resampleFromCircularBuffer(source, out, speeds.begin(), position, 512);
    }
    EXPECT_EQ(scope.count(), 0u);
}
