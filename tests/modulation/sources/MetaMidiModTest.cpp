/*
 * Covers the sources driven by a plain value, the macro and the MIDI input, then the factory and
 * the allocation behaviour of six kinds. The macro turns its percentage into a constant block,
 * while the MIDI source sends the state's input level through an editable response curve. Node
 * edits are made under the curve's lock and followed by refreshCurve. The last test calls the
 * sources as the audio thread would and counts allocations.
 */
#include "modulation/sources/MetaMod.h"
#include "modulation/sources/MidiMod.h"
#include "modulation/sources/AudioMod.h"
#include "modulation/sources/ModFactory.h"
#include "modulation/sources/WaveGenMod.h"

#include "modulation/sources/ModSourceTestSupport.h"

#include "support/AllocationCounter.h"

using MetaMidiModTest = ModSourceTest;

TEST_F(MetaMidiModTest, MetaOutputsItsValueOnEverySample)
{
    for (const auto& [percent, expected] :
         { std::pair { 50.0f, 0.5f }, std::pair { -100.0f, -1.0f }, std::pair { 0.0f, 0.0f } })
    {
        MetaMod meta;
        meta.enabled = false; // produces anyway: the accumulation skips disabled sources
        meta.getMetaParam().setParamValue(percent);
        auto state = makeState();
        for (float v : run(meta, *state, 300))
            ASSERT_FLOAT_EQ(v, expected) << percent;
    }
    EXPECT_TRUE(MetaMod().getMetaParam().isProcessorParameter());
    // Null here, where the base class returns a blank editor, so a caller has to check for it.
    EXPECT_EQ(MetaMod().getEditor(), nullptr);
}

TEST_F(MetaMidiModTest, MidiMapsItsInputThroughTheResponseCurve)
{
    MidiMod midi;
    auto state = makeState();
    // A new curve passes the level through unchanged. The last level, 1.0, is the one the playhead
    // shows after the loop.
    for (float level : { 0.0f, 0.3f, 0.77f, 1.0f })
    {
        state->inputLevel = level;
        for (float v : run(midi, *state, 64))
            ASSERT_NEAR(v, level, 1e-6f);
    }
    EXPECT_NEAR(midi.getCurve().getPlayhead(), 1.0f, 1e-6f) << "a monitored state moves the playhead";

    {
        // The audio side reads the same nodes, so they are changed under the lock. With all of
        // them at 1 the curve is flat, and even a level of 0.1 gives 1.
        const juce::ScopedLock sl(midi.getCurve().getLock());
        for (auto* n : midi.getCurve().getNodes())
            n->y = 1.0f;
    }
    midi.getCurve().refreshCurve(0.0f, 1.0f);
    state->inputLevel = 0.1f;
    EXPECT_FLOAT_EQ(run(midi, *state, 8).back(), 1.0f);
    state->inputLevel = 4.0f;
    EXPECT_FLOAT_EQ(run(midi, *state, 8).back(), 1.0f) << "above the last node: its y";
}

TEST_F(MetaMidiModTest, MidiSceneKeepsTypeAndCurve)
{
    MidiMod midi(MidiMod::mpeY, nullptr);
    {
        const juce::ScopedLock sl(midi.getCurve().getLock());
        midi.getCurve().getNodes().getFirst()->y = 0.4f;
    }
    midi.getCurve().refreshCurve(0.0f, 1.0f);
    juce::ValueTree scene("midiMod0");
    midi.saveScene(scene);
    // The type is stored as its number, so renumbering the enum would change the meaning of saved
    // scenes.
    EXPECT_EQ((int) scene[MidiMod::midiTypeId], 3);

    MidiMod copy;
    copy.loadScene(scene);
    EXPECT_EQ(copy.getMidiType(), MidiMod::mpeY);
    EXPECT_NEAR(copy.getCurve().getValueAt(0.0f, false), 0.4f, 1e-6f);

    // A record without a type falls back to velocity and does not keep the mpeY loaded before.
    copy.loadScene(juce::ValueTree("midiMod0"));
    EXPECT_EQ(copy.getMidiType(), MidiMod::velocity);
    EXPECT_EQ(MidiMod::typeNames[5], "Release");
}

TEST(ModFactoryKindsTest, TheFactoryCreatesEachBuiltKind)
{
    struct Case
    {
        AutoMod::MOD_TYPE kind;
        const char* label;
    };
    for (const auto& c :
         { Case { AutoMod::LFO, "LFO" }, Case { AutoMod::ENV_FOLLOWER, "ENV" }, Case { AutoMod::META, "META" },
           Case { AutoMod::CURVE, "CURVE" }, Case { AutoMod::MIDI, "MIDI" }, Case { AutoMod::AUDIO, "AUDIO" } })
    {
        const auto source = ModFactory::create(c.kind);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->getType(), c.kind);
        EXPECT_EQ(source->getName(), c.label);
    }
    // The temporary pointer keeps the object alive until the end of the statement, so the cast
    // result may be compared here but not stored.
    EXPECT_NE(dynamic_cast<WaveGenMod*>(ModFactory::create(AutoMod::LFO).get()), nullptr);
    EXPECT_NE(dynamic_cast<AudioMod*>(ModFactory::create(AutoMod::AUDIO).get()), nullptr);
}

TEST_F(MetaMidiModTest, SteadyBlocksOfEveryKindAllocateNothing)
{
    juce::AudioBuffer<float> block(2, 512);
    block.clear();
    for (auto kind :
         { AutoMod::LFO, AutoMod::ENV_FOLLOWER, AutoMod::META, AutoMod::CURVE, AutoMod::MIDI, AutoMod::AUDIO })
    {
        const auto source = ModFactory::create(kind);
        auto state = makeState(0.7f);
        // Registered first, because processAudioModulation below is not given a state.
        source->addState(state);
        auto* audio = dynamic_cast<AudioMod*>(source.get());
        for (int round = 0; round < 3; ++round)
        {
            // A new count begins in each round. The first may allocate while buffers grow to the
            // block size; the two after it must not.
            AllocationCounter::Scope allocations;
            state->numSamples = 512;
            source->processAutomation(state);
            if (audio != nullptr)
                audio->processAudioModulation(block, 44100.0, 120.0, nullptr, nullptr);
            // Read before the check, so that nothing the test framework or the label allocates is
            // counted.
            const auto count = allocations.count();
            if (round > 0)
            {
                EXPECT_EQ(count, 0u) << AutoMod::getLabel(kind);
            }
        }
    }
}
