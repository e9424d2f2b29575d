/*
 * A slot's effect is exchanged through setPluginEffect, first on one thread and then while another
 * thread runs blocks through the chain. The slot must follow the new effect's parameters and must
 * hold an effect even after a null one.
 */
#include <gtest/gtest.h>

#include "framework/fx/FxTestInstances.h"
#include "framework/fx/EffectsHost.h"

#include <thread>

namespace
{
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(5); }
} // namespace

TEST(PluginReferencer, SetPluginEffectTakesTheNewEffectAndANullOneLeavesAnEmptyEffect)
{
    EffectsHost chain;
    auto slot = chain.getPluginRef(0);
    PluginEffect::Ptr replacement = new PluginEffect(&chain);
    replacement->setPlugin(new GainInstance(2.0f));

    slot->setPluginEffect(replacement.get());
    EXPECT_EQ(slot->getEffect(), replacement.get());
    EXPECT_TRUE(slot->isLoaded());
    // The slot's linked parameter must point at the very same object as the new effect's, not at
    // one with equal values.
    EXPECT_EQ(slot->getMidiParam(0)->getParam(), replacement->getMidiParam(0)->getParam());

    slot->setPluginEffect(nullptr);
    ASSERT_NE(slot->getEffect(), nullptr);
    // The replacement is still held here, so its address cannot have been reused and the
    // comparison does prove a different effect.
    EXPECT_NE(slot->getEffect(), replacement.get());
    EXPECT_FALSE(slot->isLoaded());
}

TEST(PluginReferencer, SwappingTheEffectWhileTheAudioThreadRunsIsSafe)
{
    EffectsHost chain;
    auto slot = chain.getPluginRef(0);
    chain.getEffect(0)->setPlugin(new GainInstance(1.0f));
    chain.prepareToPlay(48000.0, 64);
    std::atomic<bool> done { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> b(2, 64);
        b.clear();
        juce::MidiBuffer midi, out;
        for (int i = 0; i < 5000; ++i)
        {
            chain.processMidi(midi, out);
            chain.applyEffects(b, midi);
        }
        done = true;
    });
    // Swaps for as long as the audio thread runs, and at least 20 times even if its 5000 blocks
    // end early.
    for (int i = 0; ! done || i < 20; ++i)
    {
        PluginEffect::Ptr next = new PluginEffect(&chain);
        next->setPlugin(new GainInstance(1.0f));
        // Prepared before it is handed over, since the audio thread may use it in its very next
        // block.
        next->prepareToPlay(48000.0, 64);
        slot->setPluginEffect(next.get()); // the old effect goes as soon as it is released here
        pump();
    }
    audio.join();
    EXPECT_TRUE(slot->isLoaded());
}
