/*
 * Sends constant blocks through an effects chain, so that one output sample tells how much of a
 * slot's output was mixed in: 0.5 through a gain of 2 is 1.0 when fully wet and 0.5 when dry. The
 * fixture hosts the gain in slot 0, and the instance's block counter shows whether the slot ran at
 * all. Tests of the chain's own fade call prepareToPlay first and then set the slot's fade to
 * instant again, which leaves a single ramp to measure. Two tests work against a second thread,
 * one that holds the slot's lock and one that plays audio while slots are added and swapped.
 */
#include <gtest/gtest.h>

#include "framework/fx/FxTestInstances.h"
#include "framework/fx/EffectsHost.h"
#include "support/AllocationCounter.h"

#include <thread>

namespace
{
juce::AudioBuffer<float> constantBlock(int channels, int n, float v)
{
    juce::AudioBuffer<float> b(channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), v, n);
    return b;
}

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

// A chain whose first slot hosts a gain, with the slot's own fade made instant.
struct ChainWithGain : ::testing::Test
{
    ChainWithGain()
    {
        // The slot takes the instance over; the fixture keeps a plain pointer to read its block
        // counter, which is good only while the slot still hosts this instance.
        gain = new GainInstance(2.0f);
        effect().setPlugin(gain);
        effect().setFadeSpeed(0);
    }
    PluginEffect& effect() { return *chain.getEffect(0); }
    float runOnce(float in, int n = 64)
    {
        auto b = constantBlock(2, n, in);
        juce::MidiBuffer midi;
        chain.applyEffects(b, midi);
        // The last sample of the second channel, where a ramp inside the block has gone furthest.
        return b.getSample(1, n - 1);
    }

    EffectsHost chain;
    GainInstance* gain = nullptr;
};
} // namespace

TEST(EffectsHost, SlotCountsGrowOnlyAndStoredCountsAreClamped)
{
    EffectsHost chain;
    EXPECT_EQ(chain.getNumSlots(), 1);
    // Asking for a slot creates it and those before it: index 3 turns one slot into four.
    EXPECT_NE(chain.getPluginRef(3), nullptr);
    EXPECT_EQ(chain.getNumSlots(), 4);

    struct Case
    {
        int stored, expected;
    };
    // A stored 0 is raised to the one slot a chain has at least, 20 is cut to twelve, and 5 is
    // taken as it is.
    for (auto c : { Case { 0, 1 }, Case { 20, 12 }, Case { 5, 5 } })
    {
        EffectsHost loaded;
        juce::ValueTree parent("scene");
        parent.getOrCreateChildWithName("effectsChain", nullptr).setProperty("numOfEffects", c.stored, nullptr);
        loaded.loadEffectsChain(parent);
        EXPECT_EQ(loaded.getNumSlots(), c.expected) << c.stored;
    }

    // A stored count below the present one does not shrink the chain: six slots stay six although
    // the tree says two.
    EffectsHost six;
    six.getPluginRef(5);
    juce::ValueTree parent("scene");
    parent.getOrCreateChildWithName("effectsChain", nullptr).setProperty("numOfEffects", 2, nullptr);
    six.loadEffectsChain(parent);
    EXPECT_EQ(six.getNumSlots(), 6);
    EXPECT_EQ(six.getPluginRef(20), nullptr); // never beyond twelve
    // The index was refused, yet the request still grew the chain to its limit.
    EXPECT_EQ(six.getNumSlots(), 12);
}

TEST(EffectsHost, SlotParametersAreNamedBySlotAndDisabledWhileEmpty)
{
    EffectsHost chain;
    auto slot = chain.getPluginRef(2);
    ASSERT_EQ(slot->getNumParams(), 10);
    for (int i = 0; i < 10; ++i)
    {
        // Slots are counted from one in the name and parameters from zero, so index 2 gives FX3.0
        // to FX3.9.
        EXPECT_EQ(slot->getMidiParam(i)->getHostName(), "FX3." + juce::String(i));
        EXPECT_FALSE(slot->getMidiParam(i)->isEnabled());
    }
}

TEST_F(ChainWithGain, MixBlendsTheSlotsOutputWithTheInput)
{
    struct Case
    {
        float mix, expected;
    };
    // Dry is 0.5 and wet is 1.0, so a mix of 50 gives 0.5 * 0.5 + 0.5 * 1.0 = 0.75.
    for (auto c : { Case { 100.0f, 1.0f }, Case { 0.0f, 0.5f }, Case { 50.0f, 0.75f } })
    {
        chain.getMixParam().setParamValue(c.mix);
        runOnce(0.5f); // the chain's fade is instant before prepareToPlay
        EXPECT_FLOAT_EQ(runOnce(0.5f), c.expected) << c.mix;
    }
}

TEST_F(ChainWithGain, EnableOffRampsOutOver50msAndThenStopsTheSlots)
{
    chain.prepareToPlay(48000.0, 512);
    effect().setFadeSpeed(0);
    runOnce(0.5f, 512);
    ASSERT_FLOAT_EQ(chain.getWetGain(), 1.0f);

    chain.getEnableParam().setParamValue(0.0f);
    // 50 ms at 48000 Hz are 2400 samples. Four blocks cover 2048 of them and leave a gain of about
    // 0.147; the fifth needs only 352 more samples and ends at exactly 0.
    for (int i = 0; i < 4; ++i)
        runOnce(0.5f, 512);
    EXPECT_NEAR(chain.getWetGain(), 1.0f - 2048.0f / 2400.0f, 1e-4f);
    runOnce(0.5f, 512);
    EXPECT_EQ(chain.getWetGain(), 0.0f);

    // Once the gain has reached 0 the input passes unchanged and the slot is no longer called, so
    // its counter stands still.
    const int before = gain->blocks;
    EXPECT_FLOAT_EQ(runOnce(0.5f, 512), 0.5f);
    EXPECT_EQ(gain->blocks, before);

    chain.getEnableParam().setParamValue(1.0f);
    runOnce(0.5f, 512);
    // The slot runs again from the first block after enabling, while the gain has risen only to
    // 512 / 2400, about 0.213.
    EXPECT_EQ(gain->blocks, before + 1);
    EXPECT_NEAR(chain.getWetGain(), 512.0f / 2400.0f, 1e-4f);
}

TEST_F(ChainWithGain, AMixJumpIsRampedAcrossTheBlock)
{
    chain.prepareToPlay(48000.0, 512);
    effect().setFadeSpeed(0);
    chain.getMixParam().setParamValue(0.0f);
    // Six blocks are 3072 samples, more than the ramp's 2400, so the mix has settled at 0 before
    // the jump.
    for (int i = 0; i < 6; ++i)
        runOnce(0.5f, 512);
    chain.getMixParam().setParamValue(100.0f);
    auto b = constantBlock(2, 512, 0.5f);
    juce::MidiBuffer midi;
    chain.applyEffects(b, midi);
    // Wet exceeds dry by 0.5, so sample k lies 0.5 * k / 2400 above the input: 0.5 at the start
    // and about 0.593 at k = 448. A mix applied at once would give 1.0 from the first sample.
    for (int k = 0; k < 512; k += 64)
        EXPECT_NEAR(b.getSample(0, k), 0.5f + 0.5f * (float) k / 2400.0f, 1e-4f) << k;
}

TEST_F(ChainWithGain, SteadyBlocksAllocateNothing)
{
    chain.prepareToPlay(48000.0, 512);
    auto b = constantBlock(2, 512, 0.5f);
    juce::MidiBuffer midi;
    // Space for the events is reserved and one block is run before counting starts, so allocations
    // made only once stay out of the count.
    midi.ensureSize(256);
    chain.applyEffects(b, midi);
    AllocationCounter::start();
    for (int i = 0; i < 8; ++i)
    {
        chain.processMidi(midi, midi);
        chain.applyEffects(b, midi);
    }
    EXPECT_EQ(AllocationCounter::stop(), 0u);
}

TEST_F(ChainWithGain, ABusySlotPassesTheBlockDryWithoutWaiting)
{
    // The two flags order the threads: held tells the test that the lock is taken, release lets
    // the holder drop it.
    std::atomic<bool> held { false }, release { false };
    std::thread holder([&] {
        const juce::ScopedLock sl(effect().getLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();
    const int before = gain->blocks;
    // release is set only after this call, so a chain that waited for the lock would hang here. It
    // leaves the block dry and does not run the instance.
    EXPECT_FLOAT_EQ(runOnce(0.5f), 0.5f);
    EXPECT_EQ(gain->blocks, before);
    release = true;
    holder.join();
    EXPECT_FLOAT_EQ(runOnce(0.5f), 1.0f);
}

TEST_F(ChainWithGain, MonoInstanceFeedsBothSides)
{
    effect().setPlugin(new GainInstance(2.0f, true));
    effect().getEnabledParam().setParamValue(1.0f);
    effect().setFadeSpeed(0);
    auto b = constantBlock(2, 64, 0.5f);
    // With the right channel silent, its 1.0 below can only come from the left one: 0.5 * 2.
    b.clear(1, 0, 64);
    juce::MidiBuffer midi;
    chain.applyEffects(b, midi);
    EXPECT_FLOAT_EQ(b.getSample(0, 10), 1.0f);
    EXPECT_FLOAT_EQ(b.getSample(1, 10), 1.0f);
}

TEST_F(ChainWithGain, RemovingAPluginDisablesAtOnceAndRenamesAfterTheMessage)
{
    auto slot = chain.getPluginRef(0);
    slot->linkToOtherParamArray(&effect());
    slot->removePlugin();
    for (int i = 0; i < slot->getNumParams(); ++i)
        EXPECT_FALSE(slot->getMidiParam(i)->isEnabled());
    // The parameters are disabled at once, but the plug-in itself stays until the message loop has
    // run.
    EXPECT_TRUE(slot->isLoaded());

    pump();
    EXPECT_FALSE(slot->isLoaded());
    for (int i = 0; i < slot->getNumParams(); ++i)
        EXPECT_EQ(slot->getMidiParam(i)->getName(), "p." + juce::String(i));
}

TEST(EffectsHost, AppendsAndSwapsWhileTheAudioThreadRuns)
{
    EffectsHost chain;
    // A gain of 1 keeps the reused buffer at 0.5; a larger one would multiply it again with each
    // of the 10000 blocks.
    chain.getEffect(0)->setPlugin(new GainInstance(1.0f));
    chain.prepareToPlay(48000.0, 64);
    std::atomic<bool> done { false };
    std::thread audio([&] {
        auto b = constantBlock(2, 64, 0.5f);
        juce::MidiBuffer midi, out;
        for (int i = 0; i < 10000; ++i)
        {
            chain.processMidi(midi, out);
            chain.applyEffects(b, midi);
        }
        done = true;
    });
    // Goes on until the audio thread is done, but at least through i = 12, so that each index from
    // 0 to 11 has been asked for and the final count holds even if the audio ends early. The swap
    // index is taken modulo the present count and so is always an existing slot.
    for (int i = 1; ! done || i <= EffectsHost::maxSlots; ++i)
    {
        chain.getPluginRef(i % EffectsHost::maxSlots);
        chain.swapEffects(0, i % chain.getNumSlots());
        pump();
    }
    audio.join();
    EXPECT_EQ(chain.getNumSlots(), EffectsHost::maxSlots);
}
