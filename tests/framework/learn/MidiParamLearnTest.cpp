/*
 * Sends MIDI blocks through MidiParam objects and ParamArrayMidiLearn::process and reads back the
 * parameter values. addEntry fills a map directly; the alias test learns from a block instead, and
 * then has to run the message loop until the map changes. The tests also cover button modes,
 * blocks longer than one round, matching without allocation, and settings that carry the map to a
 * new parameter.
 */
#include "framework/learn/LearnTestSupport.h"
#include "framework/plugin/TestPlugin.h"
#include "framework/learn/ParamArrayMidiLearn.h"
#include "support/CapturedMessageWindows.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace learntest;

namespace
{
std::unique_ptr<MidiParam> makeSwitch(const juce::String& name, int buttonMode)
{
    auto p = std::make_unique<MidiParam>(name, juce::NormalisableRange<float>(0.0f, 1.0f));
    p->setButtonMode(buttonMode);
    return p;
}

// The value in the message plays no part in matching, so a controller learnt at 0 answers to 127.
void addEntry(MidiLearner& l, const juce::MidiMessage& m)
{
    MidiMessageParsed parsed(m, juce::String());
    l.mapMidiCommand(parsed);
}

// The cast is needed: an int would convert equally well to the float and the byte overload of
// noteOn, which is ambiguous.
juce::MidiMessage pad(int note, int velocity) { return juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity); }
} // namespace

TEST(MidiParamLearn, ToggleIgnoresZeroAndFlipsOnEveryPress)
{
    auto p = makeSwitch("Loop", MidiParam::toggle);
    addEntry(*p, cc(1, 64, 0));

    // Zero is a release and leaves the state alone, while a value as small as 1 is a press. So 127
    // gives 1, 20 flips it back to 0 and the last 1 sets it again.
    const std::pair<int, float> steps[] = { { 0, 0.0f },  { 127, 1.0f }, { 0, 1.0f },
                                            { 20, 0.0f }, { 0, 0.0f },   { 1, 1.0f } };
    for (const auto& [value, expected] : steps)
    {
        run(*p, { cc(1, 64, value) }, {}, p->getValue());
        EXPECT_EQ(p->getParamValue(), expected) << "after controller value " << value;
    }
}

TEST(MidiParamLearn, MomentaryReleaseHoldsWhileAnotherEntryIsDown)
{
    auto p = makeSwitch("Cue", MidiParam::momentary);
    addEntry(*p, pad(36, 127));
    addEntry(*p, pad(37, 127));

    run(*p, { pad(36, 127) });
    EXPECT_EQ(p->getParamValue(), 1.0f);
    run(*p, { pad(37, 127) });
    run(*p, { juce::MidiMessage::noteOff(1, 36) });
    EXPECT_EQ(p->getParamValue(), 1.0f) << "pad 37 still holds 1.0";
    // A note-on with velocity 0 is a release, like the note-off above.
    run(*p, { pad(37, 0) });
    EXPECT_EQ(p->getParamValue(), 0.0f);

    // Any press sets 1; continuous mode would follow the velocity instead.
    run(*p, { pad(36, 30) });
    EXPECT_EQ(p->getParamValue(), 1.0f);
    p->setButtonMode(MidiParam::continuous);
    run(*p, { pad(36, 64) });
    EXPECT_NEAR(p->getParamValue(), 64.0f / 127.0f, 1e-6f);
}

TEST(MidiParamLearn, OnePassDrivesEveryParameterOfAnObject)
{
    juce::OwnedArray<MidiParam> params;
    for (int i = 0; i < 3; ++i)
    {
        auto* p = params.add(new MidiParam("P" + juce::String(i), juce::NormalisableRange<float>(0.0f, 1.0f)));
        addEntry(*p, cc(1, 20 + i, 0));
    }
    params.add(new MidiParam("Unmapped", juce::NormalisableRange<float>(0.0f, 1.0f)));

    // The last event has the right number on the wrong channel. If the channel were ignored, it
    // would overwrite the 64 of params[1] with 1.
    auto midi = block(
        { cc(1, 20, 127), juce::MidiMessage::pitchWheel(1, 3), cc(1, 22, 0), cc(1, 21, 64), cc(2, 21, 1) });
    EXPECT_TRUE(ParamArrayMidiLearn::process(params, midi));
    EXPECT_EQ(params[0]->getParamValue(), 1.0f);
    EXPECT_NEAR(params[1]->getParamValue(), 64.0f / 127.0f, 1e-6f);
    EXPECT_EQ(params[2]->getParamValue(), 0.0f);
    EXPECT_EQ(params[3]->getParamValue(), 0.0f);

    EXPECT_FALSE(ParamArrayMidiLearn::process(params, block({ cc(1, 99, 1) })));
    EXPECT_FALSE(ParamArrayMidiLearn::process(params, juce::MidiBuffer()));
}

TEST(MidiParamLearn, ABlockLongerThanOneRoundIsMatchedInOrder)
{
    juce::OwnedArray<MidiParam> params;
    auto* p = params.add(new MidiParam("Long", juce::NormalisableRange<float>(0.0f, 1.0f)));
    addEntry(*p, cc(1, 7, 0));

    juce::MidiBuffer midi;
    // Two full rounds and a part of a third. Each value overwrites the one before, so the final
    // check needs both the order to hold and the remainder to be processed.
    const int n = ParamArrayMidiLearn::eventsPerRound * 2 + 5;
    for (int i = 0; i < n; ++i)
        midi.addEvent(cc(1, 7, i % 128), i);
    EXPECT_TRUE(ParamArrayMidiLearn::process(params, midi));
    EXPECT_NEAR(p->getParamValue(), ((n - 1) % 128) / 127.0f, 1e-6f);
}

TEST(MidiParamLearn, MatchingTwoHundredParametersAllocatesNothing)
{
    juce::OwnedArray<MidiParam> params;
    for (int i = 0; i < 200; ++i)
    {
        auto* p = params.add(new MidiParam("P" + juce::String(i), juce::NormalisableRange<float>(0.0f, 1.0f)));
        p->setButtonMode(i % 3);
        // k = 0 and 2 give controllers on channels 1 and 3, k = 1 and 3 the same pad twice, so the
        // 200 parameters hold 800 entries.
        for (int k = 0; k < 4; ++k)
            addEntry(*p, (k % 2 == 0) ? cc(1 + k, i % 120, 0) : pad(i % 120, 100));
    }

    juce::MidiBuffer midi;
    for (int i = 0; i < 128; ++i)
        midi.addEvent(i % 2 == 0 ? cc(1 + i % 4, i, i) : pad(i, i % 3 == 0 ? 0 : 90), i);

    ParamArrayMidiLearn::process(params, midi); // first block: maps taken, change messages queued
    ParamArrayMidiLearn::process(params, midi);
    AllocationCounter::Scope scope;
    for (int b = 0; b < 4; ++b)
        ParamArrayMidiLearn::process(params, midi);
    EXPECT_EQ(scope.count(), 0u);

    // Delivers the queued change messages while the parameters still exist.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

TEST(MidiParamLearn, AnAliasLearnsIntoItsMastersMap)
{
    const CapturedMessageWindows captured;
    TestPlugin master(1);
    master.setAsMasterProcessor(true);
    auto& primary = *master.getMidiParam(0);
    MidiParam alias("Alias", primary);
    ASSERT_EQ(alias.getMasterParameter(), &primary);

    alias.mapNextMidi();
    EXPECT_EQ(alias.getGlowEffect()->getColour(), juce::Colours::green);
    run(alias, { cc(4, 9, 50) });
    // The learnt message reaches the map through the message loop, so the list is polled instead
    // of read right after run.
    ASSERT_TRUE(pumpUntil([&] { return primary.getMappedMessages().size() == 1; }));
    EXPECT_EQ(&alias.getMappedMessages(), &primary.getMappedMessages());

    // The master matches for both: they share one value.
    EXPECT_TRUE(run(primary, { cc(4, 9, 127) }));
    EXPECT_EQ(alias.getParamValue(), 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5); // the posted settings loads find the object alive
}

TEST(MidiParamLearn, MapAndKeyTravelWithTheSettingsNode)
{
    juce::ValueTree settings("plugin");
    {
        MidiParam p("Cutoff", juce::NormalisableRange<float>(0.0f, 1.0f));
        p.loadSettings(settings);
        addEntry(p, cc(1, 74, 0));
        p.setMappedKey(juce::KeyPress('c'));
        p.saveSettings(settings);
    }
    // The parameter's node holds a child of the same name, and the learner's map and key lie in
    // that inner one.
    const auto node = settings.getChildWithName("Cutoff").getChildWithName("Cutoff");
    EXPECT_EQ(node.getChildWithName("midiMap").getNumChildren(), 1);
    EXPECT_TRUE(node.hasProperty("mappedKey"));

    // The same name is needed, since it selects the node to load from.
    MidiParam restored("Cutoff", juce::NormalisableRange<float>(0.0f, 1.0f));
    restored.loadSettings(settings);
    ASSERT_EQ(restored.getMappedMessages().size(), 1);
    EXPECT_EQ(restored.getMappedKey(), juce::KeyPress('c'));
    EXPECT_TRUE(run(restored, { cc(1, 74, 127) }));
    EXPECT_EQ(restored.getParamValue(), 1.0f);
}
