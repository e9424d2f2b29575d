#include "framework/nodes/SimpleLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
juce::AudioBuffer<float> constant(int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), value, numSamples);
    return buffer;
}

// The master's settings: threshold 0 dB, attack 44.1 samples (hold 22), release 4410 samples.
struct MasterLimiter : SimpleLimiter
{
    MasterLimiter()
    {
        setThreshold(0.0f);
        setAttack(44.1f);
        setRelease(4410.0f);
    }
};

// Gains the limiter applied, one per sample, measured on a constant input.
std::vector<float> gainsFor(SimpleLimiter& limiter, float input, int numSamples)
{
    auto buffer = constant(1, numSamples, input);
    limiter.process(buffer);
    std::vector<float> gains(static_cast<size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
        gains[static_cast<size_t>(i)] = buffer.getSample(0, i) / input;
    return gains;
}
} // namespace

TEST(SimpleLimiter, PeaksAtOrBelowTheThresholdPassUnchanged)
{
    MasterLimiter limiter;
    juce::AudioBuffer<float> buffer(2, 4096);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample(0, i, std::sin(0.05f * static_cast<float>(i)));
        buffer.setSample(1, i, i % 2 == 0 ? 1.0f : -1.0f);
    }
    juce::AudioBuffer<float> original(buffer);

    limiter.process(buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ(buffer.getSample(ch, i), original.getSample(ch, i)) << ch << ":" << i;
    EXPECT_EQ(limiter.getCurrentGain(), 1.0f);
}

TEST(SimpleLimiter, ANewLimiterJumpsToItsFirstTarget)
{
    // A new limiter has no ramp length yet, so the first reduction applies at once.
    MasterLimiter loud;
    EXPECT_FLOAT_EQ(gainsFor(loud, 2.0f, 1)[0], 0.5f);

    SimpleLimiter untouched; // threshold -6 dB, held level 0 dB
    EXPECT_NEAR(gainsFor(untouched, 0.01f, 1)[0], std::pow(10.0f, -6.0f / 20.0f), 1e-6);
}

TEST(SimpleLimiter, FallsOverTheAttackHoldsThenRisesOverTheRelease)
{
    MasterLimiter limiter;
    ASSERT_EQ(limiter.getHold(), 22);
    gainsFor(limiter, 0.5f, 100); // quiet: the ramp turns to rising

    const auto attack = gainsFor(limiter, 2.0f, 200);
    for (int i = 0; i < 44; ++i)
        EXPECT_NEAR(attack[static_cast<size_t>(i)], 1.0f - 0.5f * static_cast<float>(i + 1) / 44.0f, 1e-5) << i;
    for (size_t i = 44; i < attack.size(); ++i)
        ASSERT_FLOAT_EQ(attack[i], 0.5f) << i;

    // The louder level is held for up to 22 samples (the hold count runs on while the level stays), then
    // the gain recovers linearly over the release length.
    const auto release = gainsFor(limiter, 0.5f, 5000);
    size_t start = 0;
    const auto limited = attack.back();
    while (start < release.size() && release[start] == limited)
        ++start;
    ASSERT_GE(start, 1u);
    ASSERT_LE(start, 22u);
    EXPECT_NEAR(release[start] - limited, (1.0f - limited) / 4410.0f, 1e-6);
    EXPECT_NEAR(release[start + 2204], 0.75f, 1e-4);
    EXPECT_LT(release[start + 4408], 1.0f);
    EXPECT_EQ(release[start + 4409], 1.0f);
    EXPECT_EQ(release.back(), 1.0f);
}

TEST(SimpleLimiter, OneGainIsSharedByAllChannels)
{
    MasterLimiter limiter;
    juce::AudioBuffer<float> buffer(2, 64);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 0.1f, 64);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(1), -4.0f, 64);

    limiter.process(buffer);

    EXPECT_FLOAT_EQ(buffer.getSample(1, 63), -1.0f);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 63), 0.025f);
}

TEST(SimpleLimiter, SilenceCountsAsMinus100Decibels)
{
    struct Case
    {
        float threshold;
        float expectedGain;
    };
    for (auto c : { Case { -110.0f, std::pow(10.0f, -10.0f / 20.0f) }, Case { -100.0f, 1.0f }, Case { -90.0f, 1.0f } })
    {
        MasterLimiter limiter;
        limiter.setThreshold(c.threshold);
        gainsFor(limiter, 0.5f, 100); // settle at the level of the quiet signal first
        auto silence = constant(2, 20000, 0.0f);
        limiter.process(silence);
        EXPECT_NEAR(limiter.getCurrentGain(), c.expectedGain, 1e-5) << c.threshold;
    }
}

TEST(SimpleLimiter, DisabledLeavesBufferAndStateUntouched)
{
    MasterLimiter reference;
    MasterLimiter limiter;
    gainsFor(reference, 2.0f, 30);
    gainsFor(limiter, 2.0f, 30);

    limiter.setEnabled(false);
    auto loud = constant(2, 512, 8.0f);
    limiter.process(loud);
    EXPECT_EQ(loud.getSample(0, 511), 8.0f);
    EXPECT_EQ(loud.getSample(1, 0), 8.0f);
    limiter.setEnabled(true);

    EXPECT_EQ(gainsFor(limiter, 0.5f, 3000), gainsFor(reference, 0.5f, 3000));
}

TEST(SimpleLimiter, SceneRoundTripAndDefaults)
{
    juce::ValueTree empty("Scene");
    MasterLimiter limiter;
    limiter.setEnabled(false);
    limiter.loadScene(empty);
    EXPECT_TRUE(limiter.isEnabled());
    EXPECT_EQ(limiter.getThreshold(), -6.0f);
    EXPECT_EQ(limiter.getAttack(), 250.0f);
    EXPECT_EQ(limiter.getRelease(), 10000.0f);
    EXPECT_EQ(limiter.getHold(), 22) << "a scene stores the attack directly and leaves the hold length";

    SimpleLimiter source;
    source.setEnabled(false);
    source.setThreshold(-3.5f);
    source.setAttack(96.0f);
    source.setRelease(9600.0f);
    juce::ValueTree scene("Scene");
    source.saveScene(scene);
    EXPECT_TRUE(scene.getProperty("useLimiter").isBool());
    EXPECT_EQ(scene.getNumChildren(), 0);

    SimpleLimiter restored;
    restored.loadScene(scene);
    EXPECT_FALSE(restored.isEnabled());
    EXPECT_EQ(restored.getThreshold(), -3.5f);
    EXPECT_EQ(restored.getAttack(), 96.0f);
    EXPECT_EQ(restored.getRelease(), 9600.0f);
}

TEST(SimpleLimiter, LoadingASceneTellsListenersAsynchronously)
{
    struct Counter : juce::ChangeListener
    {
        int changes = 0;
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    } counter;
    SimpleLimiter limiter;
    limiter.addChangeListener(&counter);
    limiter.loadScene(juce::ValueTree("Scene"));
    EXPECT_EQ(counter.changes, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(counter.changes, 1);
    limiter.removeChangeListener(&counter);
}

TEST(SimpleLimiter, TheOutputDoesNotDependOnWhereTheBlocksEnd)
{
    // Quiet stretches (which pass untouched) between loud bursts, with the threshold lowered and raised again
    // at fixed samples: cut into blocks of 512 and of 37, the quiet stretches fall into blocks of their own in
    // one run and share blocks with loud samples in the other, and every sample must come out the same.
    constexpr int length = 20000;
    juce::AudioBuffer<float> signal(2, length);
    juce::Random random(8);
    for (int i = 0; i < length; ++i)
    {
        const bool loud = (i / 1500) % 4 == 3;
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample(ch, i, (loud ? 1.6f : 0.3f) * (2.0f * random.nextFloat() - 1.0f));
    }
    const auto thresholdAt = [](int i) { return i >= 9000 && i < 14000 ? -12.0f : 0.0f; };

    const auto runInBlocks = [&](int block) {
        MasterLimiter limiter;
        juce::AudioBuffer<float> out(signal);
        for (int start = 0; start < length;)
        {
            // Blocks also end where the threshold moves, so both runs set it before the same sample.
            int n = juce::jmin(block, length - start);
            for (int i = start + 1; i < start + n; ++i)
                if (thresholdAt(i) != thresholdAt(start))
                    n = i - start;
            limiter.setThreshold(thresholdAt(start));
            juce::AudioBuffer<float> piece(out.getArrayOfWritePointers(), 2, start, n);
            limiter.process(piece);
            start += n;
        }
        return out;
    };
    const auto a = runInBlocks(512), b = runInBlocks(37);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << ch << ":" << i;
}

TEST(SimpleLimiter, AtRestAPeakOverTheThresholdFallsOverTheAttackWhereverItComesInTheBlock)
{
    // Fully released and quiet, the limiter only follows its hold; the first loud sample, at any place in the
    // block and at any point of the hold, must start the same fall as from a limiter that never rested.
    for (const int quietSamples : { 0, 1, 21, 22, 23, 500 })
    {
        SCOPED_TRACE(quietSamples);
        MasterLimiter limiter;
        gainsFor(limiter, 0.5f, 100);
        gainsFor(limiter, 2.0f, 200);
        ASSERT_EQ(gainsFor(limiter, 0.5f, 6000).back(), 1.0f);

        auto block = constant(1, quietSamples + 100, 0.5f);
        for (int i = quietSamples; i < block.getNumSamples(); ++i)
            block.setSample(0, i, 2.0f);
        limiter.process(block);
        for (int i = 0; i < quietSamples; ++i)
            ASSERT_EQ(block.getSample(0, i), 0.5f) << i;
        for (int i = 0; i < 44; ++i)
            ASSERT_NEAR(block.getSample(0, quietSamples + i) / 2.0f, 1.0f - 0.5f * (float) (i + 1) / 44.0f, 1e-5) << i;
        EXPECT_FLOAT_EQ(limiter.getCurrentGain(), 0.5f);
    }
}
