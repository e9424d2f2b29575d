/*
 * Runs a plug-in's modulation stage block by block and checks which sources run and what they do
 * to the linked parameters. A block calls buildMods, processAudioMods and renderMods in that
 * order; the sources' outputs, scaled by link depth, are summed per parameter and then applied.
 * Sources live in an ordinary, a meta and a MIDI list. Edits set bits in a dirty mask, and the
 * next block that gets the source lock takes a new snapshot and clears them. Further tests cover
 * editing the lists, reusing sources for a parameter, and blocks that must not allocate.
 */
#include "framework/plugin/TestPlugin.h"
#include "modulation/sources/TestModKinds.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
// A plug-in object that runs modulation (as a built-in effect in a chain does), with parameters 0..3 over
// 0..200 and sources of kind 1 that output 0.25.
struct ModHost : ::testing::Test
{
    ModHost()
    {
        // With a range of 0 to 200, normalised offsets and real values differ clearly: an output
        // of 0.25 at depth 1 moves a parameter by 50.
        for (int i = 0; i < 4; ++i)
            plugin.getMidiParam(i)->setMaxRange(0.0f, 200.0f);
        // This object is not the master, so without the flag its blocks would run no sources.
        plugin.setRunModulation(true);
    }

    void block(int numSamples = 512)
    {
        // The last argument keeps the memory already allocated when it is large enough. The
        // contents are then stale, hence the clear that follows.
        buffer.setSize(2, numSamples, false, false, true);
        buffer.clear();
        plugin.buildMods(buffer, midi);
        plugin.processAudioMods(buffer);
        plugin.renderMods();
    }

    // The cast holds for LFO slots alone, since the creator below is registered for that kind. The
    // index must also be in the list, as getMod returns null past its end.
    ConstantTestMod& lfo(int index) { return static_cast<ConstantTestMod&>(*plugin.getMod(index)); }

    // Declared before the plug-in, so it is in place when the plug-in is built and is destroyed
    // after it.
    ScopedModCreator lfoKind { AutoMod::LFO, [] { return static_cast<AutoMod*>(new ConstantTestMod()); } };
    TestPlugin plugin { 4 };
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F(ModHost, FreshObjectHasOneEmptySourceAndOnlyOrdinaryKindsAreAdded)
{
    ASSERT_EQ(plugin.getNumModSources(), 1);
    EXPECT_EQ(plugin.getMod(0)->getType(), AutoMod::NONE);
    EXPECT_EQ(plugin.getMod(0)->getNumLinks(), 0);
    EXPECT_EQ(plugin.getMod(0)->getNumActiveStates(), 1);
    EXPECT_EQ(plugin.getMod(1), nullptr);

    // addMod refuses these kinds with null and adds nothing. setMod differs: asked for a kind of
    // another list, it leaves an empty source.
    for (int kind : { 5, 7, 9, -1, 1000 })
        EXPECT_EQ(plugin.addMod(static_cast<AutoMod::MOD_TYPE>(kind)), nullptr) << kind;
    EXPECT_EQ(plugin.getNumModSources(), 1);

    // Meta and MIDI sources go to lists of their own, so the ordinary count stays at 1.
    EXPECT_EQ(plugin.addMetaMod()->getType(), AutoMod::META);
    EXPECT_EQ(plugin.addMidiMod()->getType(), AutoMod::MIDI);
    EXPECT_EQ(plugin.getNumModSources(), 1);
    EXPECT_EQ(plugin.getNumMetaMods(), 1);
    EXPECT_EQ(plugin.getNumMidiMods(), 1);
}

TEST_F(ModHost, OnlyTheDefaultSourceRunsNothingAndAnAddedOneRunsFromTheNextBlock)
{
    block();
    EXPECT_EQ(plugin.getModDirtyMask(), 7); // nothing to run, nothing copied

    auto added = plugin.addMod(AutoMod::LFO);
    ASSERT_NE(added, nullptr);
    // With a source to run, this block takes the snapshot first and runs the new source in the
    // same call, so one run is counted and all three bits are cleared.
    block();
    EXPECT_EQ(lfo(1).runs, 1);
    EXPECT_EQ(plugin.getModDirtyMask(), 0);
}

TEST_F(ModHost, ObjectsWithoutTheRunFlagNeverRunModulation)
{
    plugin.setRunModulation(false);
    plugin.addMod(AutoMod::LFO);
    block();
    EXPECT_EQ(lfo(1).runs, 0);

    // Being the master is enough to run modulation, even with the flag still off.
    plugin.setAsMasterProcessor(true);
    block();
    EXPECT_EQ(lfo(1).runs, 1);
}

TEST_F(ModHost, ReplacingGivesAnEmptySlotForKindsOfOtherListsAndKeepsStatesInStep)
{
    plugin.setMod(0, AutoMod::LFO);
    auto state = plugin.getMod(0)->getActiveState(0);
    plugin.addMod(AutoMod::ADSR);
    plugin.setMod(0, AutoMod::STEP_SEQUENCER);
    EXPECT_EQ(plugin.getMod(0)->getActiveState(0), state); // the slot's state moves to the new source

    // A MIDI slot asked for in the ordinary list is an empty one, moved to the end.
    plugin.setMod(0, AutoMod::MIDI);
    // The ADSR source moves up from slot 1 to slot 0, and the empty source follows it, still with
    // the state that belonged to slot 0.
    ASSERT_EQ(plugin.getNumModSources(), 2);
    EXPECT_EQ(plugin.getMod(0)->getType(), AutoMod::ADSR);
    EXPECT_EQ(plugin.getMod(1)->getType(), AutoMod::NONE);
    EXPECT_EQ(plugin.getMod(1)->getActiveState(0), state);
    // Slot 0 holds the ADSR source at this point. Asking for a meta source empties it, so both
    // slots are now NONE.
    plugin.setMod(0, AutoMod::META);
    EXPECT_EQ(plugin.getMod(0)->getType(), AutoMod::NONE);

    TestPlugin fresh;
    fresh.setNumMods(4);
    // The list grows from its one empty source to four, and each new source needs a state of its
    // own.
    ASSERT_EQ(fresh.getNumModSources(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(fresh.getMod(i)->getType(), AutoMod::NONE);
        EXPECT_EQ(fresh.getMod(i)->getNumActiveStates(), 1);
    }
}

TEST_F(ModHost, RemovingTheOnlyLfoLeavesAnEmptySourceAndZeroesItsModulation)
{
    auto* param = plugin.getMidiParam(0);
    param->setParamValue(100.0f);
    plugin.setMod(0, AutoMod::LFO);
    plugin.getMod(0)->addLink(param, 1.0f);
    block();
    // 100 of 200 is 0.5 normalised; the output of 0.25 at depth 1 makes it 0.75, which is 150.
    ASSERT_FLOAT_EQ(param->getParamValue(), 150.0f);
    ASSERT_EQ(param->getParam()->linkCount, 1);

    // Rendering has already cleared the accumulator, so values are planted here by hand. Otherwise
    // the zeroes checked below would not show that removeMod resets them.
    param->getParam()->modulationAccumulator = 0.3f;
    param->setModValue(0.3f);
    plugin.removeMod(0);
    ASSERT_EQ(plugin.getNumModSources(), 1);
    EXPECT_EQ(plugin.getMod(0)->getType(), AutoMod::NONE);
    EXPECT_EQ(plugin.getMod(0)->getNumLinks(), 0);
    EXPECT_EQ(param->getParam()->modulationAccumulator, 0.0f);
    EXPECT_EQ(param->getModValue(), 0.0f);
    EXPECT_EQ(param->getParam()->linkCount, 0);
    // The parameter returns to its own value at the removal, before another block has run.
    EXPECT_FLOAT_EQ(param->getParamValue(), 100.0f);

    // A block run on an old snapshot would move the parameter to 150 again.
    block();
    EXPECT_FLOAT_EQ(param->getParamValue(), 100.0f);
}

TEST_F(ModHost, GetOrCreateForAParameterTurnsTheEmptySourceAndThenReusesIt)
{
    auto* p = plugin.getMidiParam(2);
    auto adsr = plugin.getOrCreateModFor(AutoMod::ADSR, p);
    ASSERT_NE(adsr, nullptr);
    // The empty source that every new plug-in holds is turned into the requested kind, so the
    // count stays at 1.
    EXPECT_EQ(plugin.getNumModSources(), 1);
    EXPECT_EQ(adsr->getType(), AutoMod::ADSR);
    EXPECT_EQ(adsr->getBoundParam(), p);
    ASSERT_EQ(adsr->getNumLinks(), 1);
    EXPECT_EQ(adsr->getLink(0).param.get(), p);
    EXPECT_EQ(adsr->getLink(0).depth, 1.0f);

    // A source already bound to the same parameter is returned as it is, with no second source
    // added.
    EXPECT_EQ(plugin.getOrCreateModFor(AutoMod::ADSR, p), adsr);

    // Another parameter: the bound source is passed over and a new one is added.
    auto other = plugin.getOrCreateModFor(AutoMod::ADSR, plugin.getMidiParam(3));
    EXPECT_NE(other, adsr);
    EXPECT_EQ(plugin.getNumModSources(), 2);
}

TEST_F(ModHost, BlocksNeverWaitForAListEditAndRunOnThePreviousSnapshot)
{
    auto* param = plugin.getMidiParam(0);
    plugin.setMod(0, AutoMod::LFO);
    plugin.getMod(0)->addLink(param, 1.0f);
    block();

    // The editor holds the lock until the blocks are done, however long a loaded machine makes them.
    juce::WaitableEvent held, release;
    // The lock must be held by another thread. A juce::CriticalSection is re-entrant, so the
    // test's own thread could enter it again and the blocks would meet no contention.
    std::thread editor([this, &held, &release] {
        const juce::ScopedLock sl(plugin.getModSourceLock());
        held.signal();
        release.wait();
    });
    // Without this wait the first blocks could run before the editor has the lock.
    held.wait();
    // The mark makes each of the following blocks want a new snapshot and so try for the lock.
    // Without it they would have no reason to touch it.
    plugin.markModsDirty(1);

    std::vector<double> durations;
    const auto holdStarted = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < 100; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        block();
        durations.push_back(juce::Time::getMillisecondCounterHiRes() - start);
        juce::Thread::sleep(18);
    }
    // The loop sleeps for about 1.8 seconds in total; this fills the hold up to two seconds, so
    // that a block that waited would stand out clearly.
    while (juce::Time::getMillisecondCounterHiRes() - holdStarted < 2000.0)
        juce::Thread::sleep(10);
    // Read before the release, while the snapshot still cannot be taken.
    const bool dirtyWhileHeld = (plugin.getModDirtyMask() & 1) == 1; // the copy waits for a free lock
    release.signal();
    editor.join();

    // A block that waited for the editor would take the rest of its two seconds; the scheduler of a
    // busy machine may still delay a single block by a few milliseconds.
    std::sort(durations.begin(), durations.end());
    // After sorting, index 50 of 100 is about the median, which a few late blocks do not move; the
    // last entry is the worst case.
    EXPECT_LT(durations[50], 1.0);
    EXPECT_LT(durations.back(), 100.0);
    EXPECT_TRUE(dirtyWhileHeld);
    // One run before the lock was held and one for each of the 100 blocks during it: no block
    // skipped its modulation for want of a fresh snapshot.
    EXPECT_EQ(lfo(0).runs, 101);
    block();
    EXPECT_EQ(plugin.getModDirtyMask() & 1, 0);
}

TEST_F(ModHost, RenderingAddsTheNormalisedOffsetWithinTheRange)
{
    auto* param = plugin.getMidiParam(0);
    param->setParamValue(100.0f); // normalised 0.5
    plugin.setMod(0, AutoMod::LFO);
    plugin.getMod(0)->addLink(param, 0.5f);            // m = 0.125
    plugin.addMod(AutoMod::LFO)->addLink(param, 0.2f); // + 0.05 into the same accumulator

    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;
    param->addChangeListener(&listener);

    block();
    // 0.5 + 0.125 + 0.05 is 0.675 of the range, which is 135.
    EXPECT_NEAR(param->getParamValue(), 200.0f * 0.675f, 1.0e-4f);
    // Rendering empties the accumulator, so the next block starts its sum from 0.
    EXPECT_EQ(param->getParam()->modulationAccumulator, 0.0f);
    // A ChangeBroadcaster delivers its messages later on the message thread, so the loop has to
    // run before a count of 0 proves anything.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(listener.calls, 0); // set without notification

    param->setParamValue(190.0f);
    // 190 is 0.95 normalised, and the offset of 0.175 would take it to 1.125, past the end of the
    // range.
    block();
    EXPECT_FLOAT_EQ(param->getParamValue(), 200.0f); // clamped at the top
    // The listener is a local object and the parameter outlives it, so it must be taken off before
    // the test returns.
    param->removeChangeListener(&listener);
}

TEST_F(ModHost, ProcessorParametersKeepTheirModulationValue)
{
    auto* param = plugin.getMidiParam(1);
    param->setProcessorParameter(true);
    plugin.setMod(0, AutoMod::LFO);
    plugin.getMod(0)->addLink(param, -0.5f);
    block();
    // 0.25 at depth -0.5. For a processor parameter the offset stays readable as a modulation
    // value instead of ending at 0 after the block.
    EXPECT_FLOAT_EQ(param->getModValue(), -0.125f);
    EXPECT_FLOAT_EQ(param->getParam()->getModBuffer()[511], -0.125f);
    EXPECT_FLOAT_EQ(param->getParam()->getModBuffer()[0], -0.125f); // one block's sum, not a running one
}

TEST_F(ModHost, DisabledEmptyAndAudioSourcesChangeNoAccumulator)
{
    struct Case
    {
        AutoMod::MOD_TYPE kind;
        bool enabled;
    };
    for (const auto c : { Case { AutoMod::LFO, false }, Case { AutoMod::NONE, true }, Case { AutoMod::AUDIO, true } })
    {
        TestPlugin host(1);
        host.setRunModulation(true);
        host.addMod(AutoMod::LFO); // keeps the stage running
        auto* param = host.getMidiParam(0);
        param->setParamValue(0.5f);

        // The lists are built by hand, outside the plug-in, so that accumulateModValues is tested
        // directly and with a chosen kind.
        AutoMod::SourceList sources;
        AutoMod::StateList states, none;
        auto* source = new ConstantTestMod(c.kind, 1.0f);
        source->enabled = c.enabled;
        source->addLink(param, 1.0f);
        sources.add(source);
        // Creates the state for the source just added; states[0] below depends on it.
        AutoMod::syncStatesArray(states, sources);
        states[0]->numSamples = 64;
        // The source is run and linked at depth 1, so only its kind or its disabled flag can keep
        // the accumulator at 0.
        source->processAutomation(states[0]);

        AutoMod::accumulateModValues(sources, states, none, 64, true, true, nullptr);
        EXPECT_EQ(param->getParam()->modulationAccumulator, 0.0f) << c.kind;
        EXPECT_EQ(param->getDisplayColour(), juce::Colours::white) << c.kind;
    }
}

TEST_F(ModHost, AnOversizedInternalBlockRunsInPiecesAndAllocatesNothing)
{
    auto* param = plugin.getMidiParam(0);
    param->setProcessorParameter(true);
    plugin.setMod(0, AutoMod::LFO);
    plugin.getMod(0)->addLink(param, 1.0f);
    plugin.addMetaMod();
    // A first block of the same size lets buffers grow, so that the measured block shows the
    // steady state.
    block(16384);
    const int runsBefore = lfo(0).runs;

    buffer.setSize(2, 16384, false, false, true);
    std::size_t allocations = 0;
    {
        AllocationCounter::Scope scope;
        // The three steps are called directly instead of through block(), which keeps the buffer's
        // resizing out of the count.
        plugin.buildMods(buffer, midi);
        plugin.processAudioMods(buffer);
        plugin.renderMods();
        // Read inside the scope and before the checks, whose own allocations must not be counted.
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(lfo(0).runs - runsBefore, 2); // two pieces of 8192
    EXPECT_LE(plugin.getMod(0)->getActiveState(0)->output.size(), AutoMod::maxBlockSamples);
    // The value is 0.25 and not 0.5: the two pieces do not add up.
    EXPECT_FLOAT_EQ(param->getModValue(), 0.25f);
}

TEST_F(ModHost, TheMasterPipelineRunsTheStageOverAnOversampledHostBlockWithoutAllocating)
{
    auto* param = plugin.getMidiParam(0);
    param->setParamValue(100.0f);
    plugin.setAsMasterProcessor(true);
    plugin.setMod(0, AutoMod::LFO);
    plugin.getMod(0)->addLink(param, 1.0f);

    ProcessorFixture host(plugin);
    ASSERT_TRUE(host.prepare(44100.0, 8192));
    // Warm-up blocks take the one-time allocations before the measurement.
    host.processBlocks(2);
    const int runsBefore = lfo(0).runs;

    std::size_t allocations = 0;
    {
        AllocationCounter::Scope scope;
        host.processBlock();
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(lfo(0).runs - runsBefore, 2); // 16384 internal samples in two pieces
    // The parameter is moved by 0.25 of 200, from 100 to 150, while the visual value reports the
    // offset alone.
    EXPECT_FLOAT_EQ(param->getParamValue(), 150.0f);
    EXPECT_FLOAT_EQ(param->getVisualModValue(), 0.25f);
}

TEST_F(ModHost, OrdinarySourcesHearTheBlockLevelAndInstrumentsTheirHeldNotes)
{
    plugin.setMod(0, AutoMod::LFO);
    // Samples alternate between 0.5 and -0.5, so a plain mean would be 0. The expected 0.5 shows
    // that the level is taken from magnitudes.
    buffer.setSize(2, 1024);
    for (int i = 0; i < 1024; ++i)
        buffer.setSample(0, i, (i & 1) != 0 ? 0.5f : -0.5f);
    plugin.buildMods(buffer, midi);
    EXPECT_FLOAT_EQ(lfo(0).lastInputLevel, 0.5f);

    struct Instrument : TestPlugin
    {
        Instrument()
        {
            // The input bus is disabled, which makes this object one without audio input. The
            // override below accepts any layout; within this constructor's body it is already the
            // one in effect.
            setBusesLayout(BusesLayout { { juce::AudioChannelSet::disabled() }, { juce::AudioChannelSet::stereo() } });
        }
        bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
    } instrument;
    ASSERT_EQ(instrument.getTotalNumInputChannels(), 0);
    instrument.setRunModulation(true);
    instrument.setMod(0, AutoMod::LFO);
    auto& source = static_cast<ConstantTestMod&>(*instrument.getMod(0));

    ProcessorFixture host(instrument);
    ASSERT_TRUE(host.prepare(48000.0, 256, 0, 2));
    host.getMidi().addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    host.processBlock();
    // With no input to measure, a held note gives the level 1.
    EXPECT_EQ(source.lastInputLevel, 1.0f);
    host.getMidi().clear();
    host.getMidi().addEvent(juce::MidiMessage::noteOff(1, 60), 0);
    host.processBlock();
    host.getMidi().clear();
    // The level is checked after a further block without MIDI, when no note is held any more.
    host.processBlock();
    EXPECT_EQ(source.lastInputLevel, 0.0f);
}

TEST_F(ModHost, LinksToARangeOfParametersAreRemovedFromEveryList)
{
    plugin.setMod(0, AutoMod::LFO);
    for (int i = 0; i < 4; ++i)
        plugin.getMod(0)->addLink(plugin.getMidiParam(i), 1.0f);
    plugin.addMetaMod()->addLink(plugin.getMidiParam(2), 1.0f);
    plugin.addMidiMod()->addLink(plugin.getMidiParam(0), 1.0f);

    // Parameters 1 and 2 are meant. The ordinary source keeps its links to 0 and 3, the meta
    // source loses its one link to 2, and the MIDI source keeps its link to 0.
    plugin.removeModLinksForParamRange(1, 2);
    ASSERT_EQ(plugin.getMod(0)->getNumLinks(), 2);
    EXPECT_EQ(plugin.getMod(0)->getLink(0).param.get(), plugin.getMidiParam(0));
    EXPECT_EQ(plugin.getMod(0)->getLink(1).param.get(), plugin.getMidiParam(3));
    EXPECT_EQ(plugin.getMetaMod(0)->getNumLinks(), 0);
    EXPECT_EQ(plugin.getMidiMod(0)->getNumLinks(), 1);
    EXPECT_EQ(plugin.getMidiParam(1)->getParam()->linkCount, 0);

    // Unlike removeMod, which leaves an empty source behind, this empties all three lists.
    plugin.clearMods();
    EXPECT_EQ(plugin.getNumModSources(), 0);
    EXPECT_EQ(plugin.getNumMetaMods(), 0);
    EXPECT_EQ(plugin.getNumMidiMods(), 0);
    // All three bits are set, so the next block replaces a snapshot that still refers to the old
    // sources.
    EXPECT_EQ(plugin.getModDirtyMask(), 7);
    block(); // runs on nothing
}

TEST_F(ModHost, GetOrCreateBindsToTheMasterOfAnAliasAndKeepsLockedSourcesForTheirOwner)
{
    MidiParam alias("alias", *plugin.getMidiParam(0));
    alias.resolveMasterParam();
    // If no master was found for the alias, the alias itself is the parameter to bind to.
    auto* target = alias.getMasterParameter() != nullptr ? alias.getMasterParameter() : &alias;

    auto lfoFor0 = plugin.getOrCreateModFor(AutoMod::LFO, &alias);
    EXPECT_EQ(lfoFor0->getBoundParam(), target);
    // Asking again through the alias finds the same source, so the search resolves the alias
    // before it compares bound parameters.
    EXPECT_EQ(plugin.getOrCreateModFor(AutoMod::LFO, &alias), lfoFor0);

    // A locked source with no depth is never taken over for another parameter.
    auto locked = plugin.addMod(AutoMod::ADSR);
    locked->isLocked = true;
    auto forOther = plugin.getOrCreateModFor(AutoMod::ADSR, plugin.getMidiParam(1));
    EXPECT_NE(forOther, locked);
    EXPECT_EQ(locked->getNumLinks(), 0);

    // Without a parameter the first source of the kind serves.
    EXPECT_EQ(plugin.getOrCreateModFor(AutoMod::ADSR, nullptr), locked);
}
