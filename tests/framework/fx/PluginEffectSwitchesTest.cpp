/*
 * These tests cover what a PluginEffect does beyond hosting: the look of its enabled switch in
 * Live mode, scenes, the link to a built-in's own switches, metering and restoring under the lock.
 * State is set on one side, through a parameter, a scene or an audio block, and read on the other.
 * Some paths act at once and others need the message loop, so where a test pumps, and where it
 * doesn't, is part of what it checks. The metering test also sets the process-wide rate and block
 * size before it prepares its chain.
 */
#include <gtest/gtest.h>

#include "framework/fx/FxTestInstances.h"
#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "framework/plugin/InternalPlugin.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryMakerFolders.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Runs the message loop for 20 ms so that change messages reach their listeners.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

struct MessageCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

struct LiveLook
{
    int mode;
    juce::Colour colour;
};

// Checks the button mode and colour, and also that the range stays 0 to 1 in whole steps: a change
// of look must not alter which values the switch can take. The where text tells apart the several
// calls within one test.
void expectLiveLook(PluginEffect& effect, LiveLook look, const char* where)
{
    auto& enabled = effect.getEnabledParam();
    EXPECT_EQ(enabled.getButtonMode(), look.mode) << where;
    EXPECT_EQ(enabled.getDisplayColour(), look.colour) << where;
    EXPECT_EQ(enabled.getCurrentRange().start, 0.0f) << where;
    EXPECT_EQ(enabled.getCurrentRange().end, 1.0f) << where;
    EXPECT_TRUE(enabled.getParam()->isWholeStep()) << where;
}

const LiveLook momentaryLightBlue { MidiParam::momentary, juce::Colours::lightblue };
const LiveLook toggleGold { MidiParam::toggle, juce::Colours::gold };

void fill(juce::AudioBuffer<float>& b, float v)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), v, b.getNumSamples());
}

// Finds a built-in by its type number. When no type has it, the result is a default description
// rather than a failure, so a caller has to check what it got, as the Delay test does by name.
juce::PluginDescription builtInDescription(int type)
{
    juce::SharedResourcePointer<KnownPlugins> known;
    for (const auto& d : known->getEffectsList())
        if (d.uniqueId == type)
            return d;
    return {};
}
} // namespace

TEST(PluginEffect, LiveModeMakesEnabledAMomentaryLightBlueSwitchAndOffAGoldToggle)
{
    PluginEffect effect(nullptr);
    expectLiveLook(effect, toggleGold, "new");

    MessageCounter heard;
    effect.getEnabledParam().addChangeListener(&heard);
    effect.setLiveMode(true);
    expectLiveLook(effect, momentaryLightBlue, "setLiveMode(true)");
    EXPECT_EQ(effect.getLiveParam().getParamValue(), 1.0f);
    pump();
    EXPECT_GT(heard.count, 0);
    effect.setLiveMode(false);
    expectLiveLook(effect, toggleGold, "setLiveMode(false)");

    // A change of "Live" itself switches the look too.
    effect.getLiveParam().updateValue(0.7f, true, 0.0);
    // The look follows a moved "Live" parameter by message, unlike setLiveMode above, whose look
    // is checked before any pump.
    pump();
    expectLiveLook(effect, momentaryLightBlue, "Live moved");
    // 0.7 was sent and 1 is read back, because the value lands on a whole step.
    EXPECT_EQ(effect.getLiveParam().getParamValue(), 1.0f);
    // The listener is declared after the effect and so is destroyed first; it must be taken off
    // before that, or the effect would keep a pointer to a dead object.
    effect.getEnabledParam().removeChangeListener(&heard);
}

TEST(PluginEffect, ALoadedSceneAppliesItsLiveMode)
{
    PluginEffect saved(nullptr);
    saved.setPlugin(new GainInstance());
    saved.setLiveMode(true);
    juce::ValueTree scene("effect0");
    saved.saveScene(scene);

    PluginEffect loaded(nullptr);
    loaded.setPlugin(new GainInstance());
    loaded.loadScene(scene); // no message needed: the look is applied with the scene
    expectLiveLook(loaded, momentaryLightBlue, "scene with Live on");

    // The same tree is saved into again, so the second save has to replace the stored Live state
    // and the load has to undo the look applied before.
    saved.setLiveMode(false);
    saved.saveScene(scene);
    loaded.loadScene(scene);
    expectLiveLook(loaded, toggleGold, "scene with Live off");
}

TEST(PluginEffect, ABuiltInsSwitchesAndTheSlotsMoveTogether)
{
    const TemporaryMakerFolders folders;
    EffectsHost chain;
    auto slot = chain.getPluginRef(0);
    const auto delay = builtInDescription(4);
    ASSERT_EQ(delay.name, "Delay");
    slot->loadPlugin(delay, true);
    pump();
    auto* effect = chain.getEffect(0);
    auto* builtIn = effect->getBuiltIn();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn->getEnabledParam().getIdentifier().toString(), "intPlugEnabled");

    struct Pair
    {
        const char* name;
        MidiParam& slotSide;
        MidiParam& builtInSide;
        float plain;
    };
    // Each row joins the slot's parameter to the built-in's own one, with a plain value to send
    // from the slot: 30 for the mix, 0 or 1 for the switches.
    Pair pairs[] = { { "Mix", effect->getMixParam(), builtIn->getMixParam(), 30.0f },
                     { "enabled", effect->getEnabledParam(), builtIn->getEnabledParam(), 0.0f },
                     { "Live", effect->getLiveParam(), builtIn->getLiveParam(), 1.0f } };
    for (auto& p : pairs)
    {
        p.slotSide.setParamValue(p.plain);
        EXPECT_NEAR(p.builtInSide.getParamValue(), p.plain, 1e-4f) << p.name << " from the slot";
        // The way back must be a real change, so the value differs from the one just sent: 30
        // becomes 0, 0 becomes 1 and 1 becomes 0.
        const float other = p.plain == 0.0f ? 1.0f : 0.0f;
        p.builtInSide.setParamValue(other);
        EXPECT_NEAR(p.slotSide.getParamValue(), other, 1e-4f) << p.name << " from the built-in";
    }
}

TEST(PluginEffect, TheNodeMetersTheWetCopyWithoutChangingTheBlockOrAllocating)
{
    juce::SharedResourcePointer<MySharedData> shared;
    shared->setInternalSampleRate(48000.0f);
    shared->setInternalBlockSize(512);

    EffectsHost chain;
    auto& effect = *chain.getEffect(0);
    effect.setPlugin(new GainInstance(2.0f));
    effect.setFadeSpeed(0);
    chain.prepareToPlay(48000.0, 512);
    effect.getOutputLevel(0); // metering starts with the first request

    juce::MidiBuffer midi;
    // Reserved before counting starts, so that the MIDI buffer has no reason to grow inside the
    // counted blocks.
    midi.ensureSize(256);
    juce::AudioBuffer<float> block(2, 512);
    {
        AllocationCounter::Scope counting; // prepared before the first block, so none allocates
        for (int i = 0; i < 24; ++i)       // past the 100 ms ramp and a whole meter window
        {
            // The chain works in place, so each block needs fresh input; otherwise the gain of 2
            // would be applied again to the previous output.
            fill(block, 0.5f);
            chain.applyEffects(block, midi);
        }
        EXPECT_EQ(counting.count(), 0u);
    }
    // An input of 0.5 through the gain of 2 gives 1.0.
    EXPECT_FLOAT_EQ(block.getSample(0, 100), 1.0f);
    EXPECT_NEAR(effect.getOutputLevel(0), 1.0f, 1e-3f); // the wet copy after the node's unity gain

    effect.mute.setParamValue(1.0f);
    // 20 blocks of 512 samples last about 213 ms at 48 kHz, again longer than the 100 ms ramp, so
    // the meter has time to fall to zero.
    for (int i = 0; i < 20; ++i)
    {
        fill(block, 0.5f);
        chain.applyEffects(block, midi);
    }
    EXPECT_FLOAT_EQ(block.getSample(1, 100), 1.0f); // the mix comes before the node
    EXPECT_NEAR(effect.getOutputLevel(0), 0.0f, 1e-6f);

    // The shared data can outlive this test through other holders, so the 48 kHz set above is not
    // left behind.
    shared->setInternalSampleRate(0.0f);
}

// A restore that meets the audio thread inside a block (which holds the effect's lock) waits for the block to
// end rather than leaving the effect at its defaults.
TEST(PluginEffect, ARestoreDuringABlockWaitsAndAppliesTheStoredState)
{
    PluginEffect saved(nullptr);
    saved.setPlugin(new GainInstance());
    saved.getMixParam().setParamValue(40.0f);
    juce::ValueTree scene("effect0");
    saved.saveScene(scene);

    PluginEffect loaded(nullptr);
    loaded.setPlugin(new GainInstance());
    // This only hands over the stored state; refreshState below is the call that has to get past
    // the lock.
    loaded.setStateNode(scene);
    std::atomic<bool> held { false };
    std::thread block([&] {
        const juce::ScopedLock sl(loaded.getLock());
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    // Waits until the thread really owns the lock. Without this the restore could run first and
    // never meet a busy effect.
    while (! held)
        std::this_thread::yield();
    loaded.refreshState();
    block.join();
    EXPECT_FLOAT_EQ(loaded.getMixParam().getParamValue(), 40.0f);
}
