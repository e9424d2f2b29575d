/*
 * Feeds known ramps, tones, noise and silence to the bit crusher and compares what comes out with
 * values worked out by hand or by a small formula. The sample-level checks go through Direct,
 * which prepares the effect with the harness and then calls its block routine itself; the seed and
 * allocation tests go through the harness's processBlocks instead. Blocks are processed in place,
 * so a test that needs the input afterwards copies it first. An effect keeps its state between
 * blocks of one test, so the order of parameter changes and runs matters.
 */
#include "effects/distortion/BitCrusherProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include "modulation/sources/WaveGenMod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

MidiParam& param(BitCrusherProcessor& b, int index) { return *b.getMidiParam(index); }

// A crusher that adds nothing and leaves the image alone, so the quantiser and the hold are heard alone.
void cleanPath(BitCrusherProcessor& b)
{
    // The bit depth is not touched here: a test that sets none runs at the starting value of 2
    // bits.
    param(b, BitCrusherProcessor::noiseIndex).setParamValue(-100.0f);
    param(b, BitCrusherProcessor::spreadIndex).setParamValue(100.0f);
}

// The effect's own block operation, run directly after the harness's preparation.
struct Direct
{
    // Preparation happens in the constructor, so parameters set before a Direct is made are
    // already in place when the effect is prepared. A preparedBlock smaller than the buffers
    // passed to run() is allowed, and the long-block test depends on it.
    explicit Direct(BitCrusherProcessor& b, int preparedBlock = block) : effect(b), harness(b)
    {
        harness.prepare(rate, preparedBlock);
    }
    void run(juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        effect.processBlock_internal(buffer, midi);
    }
    BitCrusherProcessor& effect;
    EffectHarness harness;
};

// Matches links by the identity of the underlying parameter object, not by name or index. The
// depth is written only on a match and the last match wins, so with no link the caller's starting
// value stays.
int linksTo(AutoMod& source, const MidiParam& p, float* depth = nullptr)
{
    int count = 0;
    for (int l = 0; l < source.getNumLinks(); ++l)
        if (source.getLink(l).getValueObject() == p.getParam())
        {
            ++count;
            if (depth != nullptr)
                *depth = source.getLink(l).depth;
        }
    return count;
}
} // namespace

TEST(BitCrusherProcessor, ParametersAndTheLfoOfTheFilterCutoff)
{
    BitCrusherProcessor b;
    ASSERT_EQ(b.getNumParams(), 18);
    EXPECT_EQ(b.getUniqueId(), 17);
    EXPECT_EQ(b.getName(), "BitCrusher");
    EXPECT_EQ(param(b, BitCrusherProcessor::enabledIndex).getIdentifier().toString(), "intPlugEnabled");
    EXPECT_EQ(param(b, BitCrusherProcessor::rateReduxIndex).getName(100), "Rate Reduction");
    EXPECT_EQ(param(b, BitCrusherProcessor::rateReduxIndex).getDisplayName(), "Rate Redux");
    EXPECT_FLOAT_EQ(param(b, BitCrusherProcessor::noiseIndex).getParamValue(), -60.0f);
    EXPECT_FLOAT_EQ(param(b, BitCrusherProcessor::bitsIndex).getParamValue(), 2.0f);
    // The range is skewed: halfway along its travel it gives 16 bits, where a linear range from 2
    // to 24 would give 13.
    EXPECT_NEAR(param(b, BitCrusherProcessor::bitsIndex).getMaxRange().convertFrom0to1(0.5f), 16.0f, 0.01f);
    EXPECT_FLOAT_EQ(param(b, BitCrusherProcessor::noiseModeIndex).getParamValue(), 1.0f);
    EXPECT_FLOAT_EQ(param(b, BitCrusherProcessor::spreadIndex).getParamValue(), 150.0f);
    EXPECT_EQ(param(b, 9).getName(100), "Filter Freq");
    EXPECT_EQ(param(b, 17).getName(100), "Filter LFO Phase");
    // Comparing pointers shows that this entry is the filter's own parameter under another index,
    // not a copy that would have to be kept in step.
    EXPECT_EQ(param(b, 17).getParam(), b.getFilter().getMidiParam(SwerlinProcessor::lfoPhaseIndex)->getParam());
    EXPECT_EQ(b.getParameterGroup(8), "Filter");
    EXPECT_EQ(b.getParameterGroup(16), "Filter");
    EXPECT_NE(b.getParameterGroup(17), "Filter");

    auto lfo = b.getLfo();
    ASSERT_NE(lfo, nullptr);
    EXPECT_TRUE(lfo->isLocked);
    auto* wave = dynamic_cast<WaveGenMod*>(lfo.get());
    ASSERT_NE(wave, nullptr);
    // Entries 13 to 16 must be the very objects the LFO reads. A separate parameter with an equal
    // value would pass a value check and still leave the LFO unmoved.
    EXPECT_EQ(param(b, 13).getParam(), wave->getFreqParam().getParam());
    EXPECT_EQ(param(b, 14).getParam(), wave->getAmpParam().getParam());
    EXPECT_EQ(param(b, 15).getParam(), wave->getSkewParam().getParam());
    EXPECT_EQ(param(b, 16).getParam(), wave->getPhaseParam().getParam());
    float depth = 0.0f;
    EXPECT_EQ(linksTo(*lfo, param(b, BitCrusherProcessor::filterFreqIndex), &depth), 1);
    EXPECT_FLOAT_EQ(depth, 0.5f);
}

TEST(BitCrusherProcessor, QuantisesTowardsZeroAndHoldsFromTheStartOfEachBlock)
{
    BitCrusherProcessor b;
    cleanPath(b);
    Direct d(b);
    juce::AudioBuffer<float> buffer(2, 3);

    struct Case
    {
        float in, out;
    };
    // At the starting 2 bits the step is 2^-2 = 0.25. The remainder is dropped towards zero, so
    // 0.3 gives 0.25, -0.3 gives -0.25 rather than -0.5, and 0.99 gives 0.75 rather than rounding
    // up to 1.
    for (const auto& c : { Case { 0.3f, 0.25f }, Case { -0.3f, -0.25f }, Case { 0.99f, 0.75f } })
    {
        for (int i = 0; i < 3; ++i)
            buffer.setSample(0, i, c.in), buffer.setSample(1, i, c.in);
        d.run(buffer);
        EXPECT_EQ(buffer.getSample(0, 1), c.out) << c.in;
        EXPECT_EQ(buffer.getSample(1, 2), c.out) << c.in;
    }

    param(b, BitCrusherProcessor::bitsIndex).setParamValue(24.0f);
    juce::AudioBuffer<float> noise(2, block);
    Signals::whiteNoise(noise, 5, 0.9f);
    auto input = noise;
    d.run(noise);
    // Truncation removes less than one step, which is 2^-24 at 24 bits, hence a strict bound and
    // not a tolerance.
    for (int i = 0; i < block; ++i)
        EXPECT_LT(std::abs(noise.getSample(0, i) - input.getSample(0, i)), std::ldexp(1.0f, -24));

    // Rate Redux 4: samples 4k .. 4k+3 take the crushed value of 4k; a block of 6 starts again at 0.
    param(b, BitCrusherProcessor::rateReduxIndex).setParamValue(4.0f);
    for (int n : { block, 6 })
    {
        juce::AudioBuffer<float> ramp(2, n);
        for (int i = 0; i < n; ++i)
            ramp.setSample(0, i, 0.001f * (float) i), ramp.setSample(1, i, -0.001f * (float) i);
        d.run(ramp);
        for (int i = 0; i < n; ++i)
        {
            // For i = 5, i - i % 4 is 4, so the expected value is 0.004. The tolerance leaves room
            // for the 24-bit truncation, which is below 1e-7.
            const float held = 0.001f * (float) (i - i % 4);
            EXPECT_NEAR(ramp.getSample(0, i), held, 1.0e-6f) << n << " " << i;
            EXPECT_NEAR(ramp.getSample(1, i), -held, 1.0e-6f) << n << " " << i;
        }
    }
}

TEST(BitCrusherProcessor, NoiseIsGaussianAtZeroDecibelsAndAbsentAtTheBottom)
{
    BitCrusherProcessor b;
    cleanPath(b);
    // A fixed seed makes the measured moments the same on each run, so the statistical limits
    // below cannot fail by chance now and then.
    b.setRandomSeed(77);
    // Mode 1 ties the noise to the crushed left channel, and the silent input used below would
    // then give no noise to measure.
    param(b, BitCrusherProcessor::noiseModeIndex).setParamValue(0.0f);
    b.getFilter().getEnabledParam().setParamValue(0.0f);
    Direct d(b);

    // At -100 dB the output is the crushed input exactly.
    param(b, BitCrusherProcessor::bitsIndex).setParamValue(8.0f);
    juce::AudioBuffer<float> x(2, block);
    Signals::whiteNoise(x, 9, 0.5f);
    auto expected = x;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
        {
            const float v = expected.getSample(ch, i);
            // The step at 8 bits is 1/256: 0.3 is 76.8 steps and becomes 76/256 = 0.296875. Such
            // multiples are exact in float, which is why the comparison below can ask for
            // equality.
            expected.setSample(ch, i, v - std::fmod(v, 1.0f / 256.0f));
        }
    d.run(x);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            ASSERT_EQ(x.getSample(ch, i), expected.getSample(ch, i));

    param(b, BitCrusherProcessor::noiseIndex).setParamValue(0.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE(ch);
        double s1 = 0.0, s2 = 0.0, s4 = 0.0;
        int count = 0;
        // The count is tested between blocks only, so the loop ends after 196 blocks with 100352
        // samples, and the divisions use that real count.
        while (count < 100000)
        {
            juce::AudioBuffer<float> silence(2, block);
            silence.clear();
            d.run(silence);
            for (int i = 0; i < block; ++i, ++count)
            {
                const double v = silence.getSample(ch, i);
                s1 += v;
                s2 += v * v;
            }
        }
        const double mean = s1 / count, variance = s2 / count - mean * mean;
        // A second pass for the fourth moment about the mean.
        count = 0;
        // This pass draws fresh noise instead of replaying the first. That is enough because the
        // distribution does not change with time, so the mean of the first pass serves for the
        // second.
        while (count < 100000)
        {
            juce::AudioBuffer<float> silence(2, block);
            silence.clear();
            d.run(silence);
            for (int i = 0; i < block; ++i, ++count)
                s4 += std::pow((double) silence.getSample(ch, i) - mean, 4.0);
        }
        // With about 100000 samples the mean of unit noise has a standard error near 0.003, so
        // 0.01 is roughly three of them. A fourth moment of 3 times the squared variance marks a
        // Gaussian; uniform noise would give 1.8.
        EXPECT_NEAR(mean, 0.0, 0.01);
        EXPECT_NEAR(variance, 1.0, 0.03);
        EXPECT_NEAR(s4 / count / (variance * variance), 3.0, 0.2);
    }
}

TEST(BitCrusherProcessor, NoiseModeFollowsTheCrushedLeftOnBothChannels)
{
    BitCrusherProcessor b;
    cleanPath(b);
    param(b, BitCrusherProcessor::noiseIndex).setParamValue(0.0f);
    param(b, BitCrusherProcessor::bitsIndex).setParamValue(16.0f);
    Direct d(b);
    for (int blockIndex = 0; blockIndex < 20; ++blockIndex)
    {
        juce::AudioBuffer<float> x(2, block);
        Signals::sine(x, 440.0, rate, 0.5f);
        // The left is silent while the right carries a tone. Noise that followed each channel's
        // own level would show up on the right, even though the noise gain stands at 0 dB.
        x.clear(0, 0, block);
        auto input = x;
        d.run(x);
        for (int i = 0; i < block; ++i)
        {
            ASSERT_EQ(x.getSample(0, i), 0.0f);
            const float r = input.getSample(1, i);
            ASSERT_EQ(x.getSample(1, i), r - std::fmod(r, 1.0f / 65536.0f));
        }
    }
}

TEST(BitCrusherProcessor, SpreadNarrowsByMidSideAndWidensThroughTheWidenerAbove100)
{
    BitCrusherProcessor b;
    param(b, BitCrusherProcessor::noiseIndex).setParamValue(-100.0f);
    param(b, BitCrusherProcessor::bitsIndex).setParamValue(24.0f);
    Direct d(b);
    auto& widener = b.getStereoizer();
    auto& spread = param(b, BitCrusherProcessor::spreadIndex);

    auto stereo = [](int seed) { return Signals::stereoNoise(block, seed, -0.5f, 0.5f); };

    spread.setParamValue(100.0f);
    // The widener's counter is read before and after the block; an unchanged value is taken as the
    // sign that it was left out at exactly 100.
    const int counterBefore = widener.getDisplayCounter();
    auto x = stereo(1);
    auto in = x;
    d.run(x);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            EXPECT_NEAR(x.getSample(ch, i), in.getSample(ch, i), 1.0e-6f);
    EXPECT_EQ(widener.getDisplayCounter(), counterBefore);

    spread.setParamValue(0.0f);
    x = stereo(2);
    d.run(x);
    // At 0 the side signal is gone and both channels carry the same mid value, so they must agree
    // bit for bit.
    for (int i = 0; i < block; ++i)
        ASSERT_EQ(x.getSample(0, i), x.getSample(1, i));

    spread.setParamValue(150.0f);
    x = stereo(3);
    d.run(x);
    // A spread of 150 lies (150 - 100) / 100 = 0.5 of the way from 100 to 200, and both mix and
    // width are expected at that value once a block has run.
    EXPECT_FLOAT_EQ(widener.getMidiParam(StereoizerProcessor::mixIndex)->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(widener.getMidiParam(StereoizerProcessor::widthIndex)->getParamValue(), 0.5f);
}

TEST(BitCrusherProcessor, WideningAgainPlaysNoStaleAudio)
{
    BitCrusherProcessor b;
    param(b, BitCrusherProcessor::noiseIndex).setParamValue(-100.0f);
    Direct d(b);
    auto& spread = param(b, BitCrusherProcessor::spreadIndex);

    // The spread still has its starting value of 150 here, so these loud blocks pass through the
    // widener and fill its memory.
    for (int i = 0; i < 20; ++i)
    {
        auto x = Signals::stereoNoise(block, 30 + i, -0.5f, 0.5f);
        d.run(x);
    }
    // Narrowed, the widener stops with loud audio inside; widened again, only the new silence comes out.
    spread.setParamValue(100.0f);
    juce::AudioBuffer<float> silence(2, block);
    silence.clear();
    d.run(silence);
    spread.setParamValue(150.0f);
    for (int i = 0; i < 20; ++i)
    {
        // The buffer is processed in place, so it is cleared before each block; otherwise the last
        // output would be fed back in. Twenty blocks, about 213 ms, also catch leftovers that
        // would emerge late.
        silence.clear();
        d.run(silence);
        ASSERT_LT(Meters::peak(silence), 1.0e-6f) << "block " << i;
    }
}

TEST(BitCrusherProcessor, RepeatedLoadsKeepOneHalfDepthLinkAndTheShorterBitsRange)
{
    // Whole states, so that the base restores the LFO and its stored link before the effect's own load.
    const TemporaryMakerFolders folders;
    BitCrusherProcessor original;
    // 30 lies beyond the upper end of 24, so the value expected after loading is 24.
    param(original, BitCrusherProcessor::bitsIndex).setParamValue(30.0f);
    original.getFilter().getMidiParam(SwerlinProcessor::resIndex)->setParamValue(3.0f);
    juce::ValueTree root("root");
    original.saveToTree(root);
    const auto node = root.getChildWithName(original.getNodeName());
    ASSERT_TRUE(node.isValid());

    BitCrusherProcessor loaded;
    // The second load goes into the same instance, where a link that was added without replacing
    // the earlier one would make the count 2.
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        loaded.loadFromTree(root);
        ASSERT_TRUE(waitForStateLoad(loaded));
        // The message loop is pumped because loading may finish on the message thread. The wait is
        // capped at 300 turns of 10 ms, about 3 s, so a stuck load ends in the checks below and
        // not in a hang.
        for (int wait = 0; wait < 300 && loaded.isLoading(); ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

        float depth = 0.0f;
        EXPECT_EQ(linksTo(*loaded.getLfo(), param(loaded, BitCrusherProcessor::filterFreqIndex), &depth), 1);
        EXPECT_FLOAT_EQ(depth, 0.5f);
        auto& bits = param(loaded, BitCrusherProcessor::bitsIndex);
        EXPECT_EQ(bits.getMaxRange().start, 2.0f);
        EXPECT_EQ(bits.getMaxRange().end, 24.0f);
        EXPECT_EQ(bits.getParamValue(), 24.0f);
        // The filter came back from the scene's "filter" child.
        EXPECT_NEAR(loaded.getFilter().getMidiParam(SwerlinProcessor::resIndex)->getParamValue(), 3.0f, 1.0e-3f);
    }
}

TEST(BitCrusherProcessor, OneSeedGivesBitIdenticalRuns)
{
    // Each run builds its own processor, so nothing carries over from the first. The result holds
    // both channels of 30 blocks, 30720 values, compared without tolerance.
    auto runOnce = [] {
        BitCrusherProcessor b;
        b.setRandomSeed(1234);
        param(b, BitCrusherProcessor::noiseIndex).setParamValue(-6.0f);
        param(b, BitCrusherProcessor::noiseModeIndex).setParamValue(0.0f);
        EffectHarness harness(b);
        harness.prepare(rate, block);
        std::vector<float> y;
        harness.processBlocks(
            30, [](juce::AudioBuffer<float>& x, int i) { Signals::whiteNoise(x, 50 + i, 0.3f); },
            [&](const juce::AudioBuffer<float>& x, int) {
                for (int ch = 0; ch < 2; ++ch)
                    y.insert(y.end(), x.getReadPointer(ch), x.getReadPointer(ch) + x.getNumSamples());
            });
        return y;
    };
    const auto first = runOnce();
    EXPECT_EQ(first, runOnce());
}

TEST(BitCrusherProcessor, ABlockLongerThanPreparedStaysInBounds)
{
    BitCrusherProcessor b;
    param(b, BitCrusherProcessor::noiseIndex).setParamValue(0.0f);
    param(b, BitCrusherProcessor::noiseModeIndex).setParamValue(0.0f);
    b.getFilter().getEnabledParam().setParamValue(0.0f);
    param(b, BitCrusherProcessor::spreadIndex).setParamValue(100.0f);
    Direct d(b, 512);
    juce::AudioBuffer<float> big(2, 4096);
    big.clear();
    d.run(big);
    // Noise reaches every sample of the long block, the last included.
    int silent = 0;
    // A sample counts only when both channels are exactly zero. Noise written for just the
    // prepared 512 samples would leave 3584 silent ones.
    for (int i = 0; i < 4096; ++i)
        silent += big.getSample(0, i) == 0.0f && big.getSample(1, i) == 0.0f;
    EXPECT_EQ(silent, 0);
    EXPECT_TRUE(Meters::health(big).allClean());
}

TEST(BitCrusherProcessor, AllocatesNothingAndNoiseThenSilenceStaysClean)
{
    // Creation goes through the factory by type number, so the cast below also checks that this
    // number yields a bit crusher. The unique_ptr keeps ownership and b only borrows.
    std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(BitCrusherProcessor::typeNumber));
    auto* b = dynamic_cast<BitCrusherProcessor*>(effect.get());
    ASSERT_NE(b, nullptr);
    param(*b, BitCrusherProcessor::noiseIndex).setParamValue(-20.0f);
    EffectHarness harness(*b);
    for (const auto& [r, n] : { std::pair { 44100.0, 256 }, std::pair { 96000.0, 1024 } })
    {
        harness.prepare(r, n);
        // Widened, narrowed and widened again, under noise and then silence.
        for (float s : { 150.0f, 60.0f, 200.0f })
        {
            param(*b, BitCrusherProcessor::spreadIndex).setParamValue(s);
            harness.processBlocks(40, [](juce::AudioBuffer<float>& x, int i) { Signals::whiteNoise(x, i, 0.5f); });
        }
        harness.processBlocks(400);
    }
    // Each rate runs 3 x 40 noise blocks and 400 silent ones, 520 in all.
    EXPECT_EQ(harness.getBlocksRun(), 2 * 520);
    // Nothing reads the queue here, so it has filled up; full means one less than its size.
    EXPECT_EQ(b->getScopeQueue(0)->getNumReady(), BitCrusherProcessor::scopeSize - 1);
}

TEST(BitCrusherProcessor, TheScopesTakeEveryTenthSampleAcrossBlocks)
{
    // Blocks of 15: one in ten of the stream, whatever the block length, in order.
    BitCrusherProcessor b;
    cleanPath(b);
    param(b, BitCrusherProcessor::bitsIndex).setParamValue(24.0f);
    Direct d(b);
    int written = 0;
    // Twenty blocks of 15 are 300 samples and so 30 scope points. The second block starts at
    // stream sample 15 and must supply sample 20, its index 5, which works only if the count of
    // ten carries over between blocks.
    for (int k = 0; k < 20; ++k)
    {
        juce::AudioBuffer<float> x(2, 15);
        // Multiples of 1/1024 below 1 pass the 24-bit quantiser unchanged, so the scope values can
        // be compared exactly.
        for (int i = 0; i < 15; ++i, ++written)
            x.setSample(0, i, (float) written / 1024.0f), x.setSample(1, i, -(float) written / 1024.0f);
        d.run(x);
    }
    std::vector<float> left(30), right(30);
    ASSERT_EQ(b.getScopeQueue(0)->getNumReady(), 30);
    b.getScopeQueue(0)->readFrom(left.data(), 30);
    b.getScopeQueue(1)->readFrom(right.data(), 30);
    for (int k = 0; k < 30; ++k)
    {
        EXPECT_EQ(left[(size_t) k], (float) (10 * k) / 1024.0f) << k;
        EXPECT_EQ(right[(size_t) k], -(float) (10 * k) / 1024.0f) << k;
    }
}
