/*
 * Exercises the modulation source base class through its public calls, from slot defaults to link
 * sums and display history. Sources and states sit in two parallel lists that syncStatesArray
 * brings to the same length. processAutomation fills a state's output, and accumulateModValues
 * then scales that output by the link depths and adds it to the linked parameters. A plain AutoMod
 * fills no output, so tests that need values use ConstantTestMod or write the state's output by
 * hand.
 */
#include "modulation/sources/TestModKinds.h"
#include "support/AllocationCounter.h"
#include "ui/modulation/BlankModUI.h"

#include <gtest/gtest.h>

namespace
{
// The array owns the parameter, so the returned pointer lasts as long as the array does. The name
// takes the size before the add: p0, p1 and so on. The processor flag decides whether a parameter
// also gets per-sample sums, as the block-limit test shows.
MidiParam* makeParam(juce::OwnedArray<MidiParam>& owner, bool processor = false)
{
    auto* p = owner.add(new MidiParam("p" + juce::String(owner.size()), juce::NormalisableRange<float>(0.0f, 1.0f)));
    p->setProcessorParameter(processor);
    return p;
}

// One source with its own state, run for a block of n samples.
struct OneSource
{
    // The state list starts empty, so the sync must come before states[0] is read. One block is
    // already processed here, which lets a test add links and call accumulate at once.
    explicit OneSource(AutoMod* s, int n = 64) : source(s)
    {
        sources.add(s);
        AutoMod::syncStatesArray(states, sources);
        states[0]->numSamples = n;
        s->processAutomation(states[0]);
    }

    // The null last argument restricts the sum to no single parameter, so all live links of the
    // source are applied.
    void accumulate(int n) { AutoMod::accumulateModValues(sources, states, none, n, true, true, nullptr); }

    AutoMod* source;
    AutoMod::SourceList sources;
    AutoMod::StateList states, none;
};
} // namespace

TEST(AutoMod, StartsAsAnEmptySlotWithItsSwitchesAndAColourOfItsOwn)
{
    AutoMod::Ptr first(new AutoMod()), second(new AutoMod());
    auto& a = *first;
    auto& b = *second;
    EXPECT_EQ(a.getType(), AutoMod::NONE);
    EXPECT_TRUE(a.enabled);
    EXPECT_FALSE(a.isLocked);
    EXPECT_EQ(a.getCurrentState(), nullptr);
    EXPECT_EQ(a.getSyncParam().getParamValue(), 0.0f);
    EXPECT_EQ(a.getRangeParam().getParamValue(), 1.0f);
    EXPECT_EQ(a.getLoopModeParam().getParamValue(), 1.0f);
    EXPECT_EQ(a.getSyncParam().getParam()->getColor(), juce::Colour(255, 215, 0));
    EXPECT_FALSE(a.getRangeParam().getParam()->getOnIconPath().isEmpty());
    EXPECT_NE(a.getColour(), b.getColour());
    EXPECT_EQ(a.getColour().getAlpha(), 255);

    // The caller owns the editor. It is declared after the sources and so destroyed before them,
    // which matters because it keeps a pointer to its source.
    std::unique_ptr<juce::Component> editor(a.getEditor());
    ASSERT_NE(dynamic_cast<BlankModUI*>(editor.get()), nullptr);
    EXPECT_EQ(static_cast<BlankModUI&>(*editor).getSource(), &a);
}

TEST(AutoMod, NamesAndIcons)
{
    ConstantTestMod lfo;
    EXPECT_EQ(lfo.getName(), "LFO");
    lfo.name = "Wobble";
    EXPECT_EQ(lfo.getName(), "Wobble");
    EXPECT_EQ(AutoMod::getLabel(9), "MOD");
    EXPECT_EQ(AutoMod::getLabel(8), "AUDIO");

    AutoMod follower, curve;
    // Setting the type on a plain AutoMod is enough, since the icon follows the type and not the
    // class.
    follower.setType(AutoMod::ENV_FOLLOWER);
    curve.setType(AutoMod::CURVE);
    EXPECT_EQ(follower.getIcon().toString(), curve.getIcon().toString());
    EXPECT_NE(follower.getIcon().toString(), lfo.getIcon().toString());
}

TEST(AutoMod, StatesFollowTheSourceList)
{
    AutoMod::SourceList sources;
    AutoMod::StateList states;
    for (int i = 0; i < 3; ++i)
        sources.add(new AutoMod());
    for (int i = 0; i < 5; ++i)
        states.add(new AutoMod::ModState());
    // Kept to compare identity later: shrinking from five states to three must drop the surplus at
    // the end and leave the remaining objects in place, not build new ones.
    const auto first = states[0], third = states[2];

    AutoMod::syncStatesArray(states, sources);
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[0], first);
    EXPECT_EQ(states[2], third);

    sources.add(new AutoMod());
    sources.add(new AutoMod());
    AutoMod::syncStatesArray(states, sources);
    ASSERT_EQ(states.size(), 5);
    // A state created by the sync is registered with the source at the same index, so the two
    // lists stay parallel.
    EXPECT_EQ(sources[3]->getActiveState(0), states[3]);
    EXPECT_EQ(sources[4]->getActiveState(0), states[4]);
    EXPECT_EQ(sources[0]->getNumActiveStates(), 0); // existing states are not registered again
    EXPECT_TRUE(states[4]->isMonitored);
    // Counting starts after the sync. Both arrays of a new state must already have room for the
    // largest block, or the first resize during processing would allocate.
    AllocationCounter::Scope scope;
    states[4]->output.resize(AutoMod::maxBlockSamples);
    states[4]->inputSamples.resize(AutoMod::maxBlockSamples);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(AutoMod, LinksApplyTheirDepthsAndSkipDeadOrZeroOnes)
{
    juce::OwnedArray<MidiParam> params;
    auto* kept = makeParam(params);
    auto* zero = makeParam(params);
    auto* twice = makeParam(params);
    // Kept out of the owning array because the test deletes it by hand while the source still
    // holds a link to it.
    auto* dying = new MidiParam("dying", juce::NormalisableRange<float>(0.0f, 1.0f));

    OneSource one(new ConstantTestMod(AutoMod::LFO, 0.5f));
    one.source->addLink(dying, 1.0f);
    one.source->addLink(kept, -0.5f);
    one.source->addLink(zero, 0.0f);
    one.source->addLink(twice, 0.25f);
    // A second link to the same parameter is kept, not merged: both depths count, 0.5 * 0.25 + 0.5
    // * 0.25 = 0.25.
    one.source->addLink(twice, 0.25f);
    EXPECT_EQ(twice->getParam()->linkCount, 2);
    // Deleted before the sum runs, so accumulateModValues meets a link whose parameter is gone and
    // has to pass over it.
    delete dying;

    one.accumulate(64);
    // The constant output 0.5 times the depth -0.5.
    EXPECT_FLOAT_EQ(kept->getParam()->modulationAccumulator, -0.25f);
    EXPECT_EQ(zero->getParam()->modulationAccumulator, 0.0f);
    EXPECT_FLOAT_EQ(twice->getParam()->modulationAccumulator, 0.25f);
    EXPECT_NE(kept->getDisplayColour(), juce::Colours::white); // tinted toward the source
    EXPECT_EQ(zero->getDisplayColour(), juce::Colours::white);

    one.source->clearLinks();
    EXPECT_EQ(twice->getParam()->linkCount, 0);
}

TEST(AutoMod, AnEmptyOutputContributesNothing)
{
    juce::OwnedArray<MidiParam> params;
    auto* p = makeParam(params, true);
    AutoMod::SourceList sources;
    AutoMod::StateList states, none;
    auto* silent = new AutoMod();
    silent->setType(AutoMod::LFO); // runs, but the base fills no output
    silent->addLink(p, 1.0f);
    sources.add(silent);
    AutoMod::syncStatesArray(states, sources);

    AutoMod::accumulateModValues(sources, states, none, 64, false, true, nullptr);
    EXPECT_EQ(p->getParam()->modulationAccumulator, 0.0f);
    // With no last sample to read there is nothing to add, and the parameter is not tinted either,
    // although its link has full depth.
    EXPECT_EQ(p->getDisplayColour(), juce::Colours::white);
}

TEST(AutoMod, PerSampleSumsCoverAtMostTheModulationBlock)
{
    juce::OwnedArray<MidiParam> params;
    auto* processor = makeParam(params, true);
    auto* plain = makeParam(params, false);
    // Filled by hand with the ramp i / 10000, so that an expected value tells which sample it came
    // from.
    auto* state = new AutoMod::ModState();
    state->numSamples = 10000;
    state->output.resize(10000);
    for (int i = 0; i < 10000; ++i)
        state->output.set(i, static_cast<float>(i) / 10000.0f);

    AutoMod::SourceList sources;
    AutoMod::StateList states, none;
    auto* source = new AutoMod();
    source->setType(AutoMod::LFO);
    source->addLink(processor, 2.0f);
    source->addLink(plain, 2.0f);
    sources.add(source);
    states.add(state);
    // Both buffers are cleared before the sum, so a zero found later in the plain parameter's
    // buffer means that nothing was added to it.
    processor->getParam()->clearModBuffer(8192);
    plain->getParam()->clearModBuffer(8192);

    AutoMod::accumulateModValues(sources, states, none, 10000, true, true, nullptr);
    // Index 8191 is the last one the buffer covers: depth 2 times 0.8191 gives 1.6382.
    EXPECT_FLOAT_EQ(processor->getParam()->getModBuffer()[8191], 2.0f * 8191.0f / 10000.0f);
    EXPECT_EQ(plain->getParam()->getModBuffer()[100], 0.0f);
    // The accumulator takes the last sample of the whole block, index 9999, and not the last one
    // that fits the buffer: 2 * 0.9999 = 1.9998.
    EXPECT_FLOAT_EQ(processor->getParam()->modulationAccumulator, 2.0f * 9999.0f / 10000.0f);

    // Only for one value object.
    processor->getParam()->modulationAccumulator = 0.0f;
    // Both accumulators go back to zero first, so what they hold afterwards comes from the next
    // call alone.
    plain->getParam()->modulationAccumulator = 0.0f;
    AutoMod::accumulateModValues(sources, states, none, 10000, true, false, plain->getParam());
    EXPECT_EQ(processor->getParam()->modulationAccumulator, 0.0f);
    EXPECT_NE(plain->getParam()->modulationAccumulator, 0.0f);
}

TEST(AutoMod, DisplayHistoryTakesValuesThreeAtATimeAndKeepsTheNewest)
{
    ConstantTestMod source;
    AutoMod::ModState::Ptr state(new AutoMod::ModState());
    source.addState(state);
    // With one sample per block, each processAutomation call queues a single display value.
    state->numSamples = 1;

    auto feed = [&](int count, float from) {
        for (int i = 0; i < count; ++i)
        {
            source.value = from + static_cast<float>(i);
            source.processAutomation(state);
        }
    };

    // Only two values, 1 and 2, are waiting, which is fewer than three, so the history still reads
    // as zeros.
    feed(2, 1.0f);
    EXPECT_EQ(source.getLatestData(),
              juce::Array<float>(std::vector<float>(AutoMod::historySize, 0.0f).data(), AutoMod::historySize));
    EXPECT_EQ(source.getCurrentState(), state);

    source.getLatestData(); // drains nothing below three
    feed(78, 3.0f);         // 80 waiting in all, but the queue keeps 99 at most
    const auto history = source.getLatestData();
    ASSERT_EQ(history.size(), AutoMod::historySize);
    EXPECT_EQ(history.getLast(), 80.0f);
    EXPECT_EQ(history.getFirst(), 11.0f); // the newest 70 of 1..80

    // A state that is not monitored queues nothing: 100 to 104 are processed, yet the newest value
    // shown stays 80.
    state->isMonitored = false;
    feed(5, 100.0f);
    EXPECT_EQ(source.getLatestData().getLast(), 80.0f);
}

TEST(AutoMod, TriggerWithAStateMakesItCurrent)
{
    AutoMod source;
    AutoMod::ModState::Ptr state(new AutoMod::ModState());
    source.trigger(state, true);
    EXPECT_EQ(source.getCurrentState(), state);
    // A null state leaves the current one as it was.
    source.trigger(nullptr, false);
    EXPECT_EQ(source.getCurrentState(), state);
}
