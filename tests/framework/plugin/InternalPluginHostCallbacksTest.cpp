/*
 * Calls a plug-in object the way a host does and checks its answers: parameter names, channel
 * layouts, programs, effect loading, play head and gestures. Small test chains take the place of a
 * real effects chain where slots matter. The later tests share a fixture in which a parameter
 * gesture creates and arms a sequencer, and running a block writes the parameter's movement into
 * it. There the gesture must start before the value moves, and a block must run before the
 * recorded key is read.
 */
#include "framework/plugin/TestPlugin.h"
#include "modulation/sources/SeqMod.h"
#include "support/ScriptedPlayHead.h"
#include "turntable/VantorelProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A slot's parameter array that only refers to parameters owned elsewhere.
struct SlotParams : ObjectWithParamArray
{
    ~SlotParams() override
    {
        clearParams([](MidiParam*) { return true; });
    }
    void refer(MidiParam* p) { params.add(p); }
};

// A chain whose slot 2 hosts a plug-in and lists one of its owner's own parameters as that slot's.
struct ChainWithSlotTwo : EffectsHost
{
    ChainWithSlotTwo() : EffectsHost("FXHost") {}
    juce::AudioPluginInstance* getPlugin(int slot) const override { return slot == 2 ? hosted.get() : nullptr; }
    const ObjectWithParamArray* getSlotParamArray(int slot) const override { return slot == 2 ? &slotParams : nullptr; }
    bool loadEffect(std::unique_ptr<juce::PluginDescription> d) override { return d != nullptr; }

    std::unique_ptr<TestPlugin> hosted = std::make_unique<TestPlugin>();
    SlotParams slotParams;
};

// A plug-in object that installs a chain of its own, as decks and sample players do.
struct ChainedPlugin : TestPlugin
{
    explicit ChainedPlugin(std::unique_ptr<EffectsHost> chain) : TestPlugin(4) { setEffectsHost(std::move(chain)); }
};

// Adds exactly one bus per side, even for a disabled set, so that case is a present bus without
// channels.
juce::AudioProcessor::BusesLayout layout(juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(in);
    l.outputBuses.add(out);
    return l;
}
} // namespace

TEST(InternalPluginHostCallbacks, ParametersOfAnEffectSlotCarryTheSlotPluginsName)
{
    auto chain = std::make_unique<ChainWithSlotTwo>();
    // Kept before the move empties the unique_ptr; the chain itself lives on inside the plug-in.
    auto* slots = chain.get();
    ChainedPlugin plugin(std::move(chain));
    slots->slotParams.refer(plugin.getMidiParam(3));

    EXPECT_EQ(plugin.getParameterName(3), "(Test Plugin) p3");
    EXPECT_EQ(plugin.getParameterName(0), "p0");
    EXPECT_EQ(plugin.getParameterName(99), "");

    TestPlugin unchained(2);
    ASSERT_EQ(unchained.getEffectsHost(), nullptr);
    EXPECT_EQ(unchained.getParameterName(0), "p0");
    EXPECT_EQ(unchained.getParameterName(1), "Enabled");
}

TEST(InternalPluginHostCallbacks, BaseAcceptsEqualMonoOrStereoLayoutsOnly)
{
    using Set = juce::AudioChannelSet;
    // Equality alone is not enough: the disabled, LCR and quadraphonic pairs match on both sides
    // and are still refused.
    const std::tuple<Set, Set, bool> cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    TestPlugin plugin;
    for (const auto& [in, out, accepted] : cases)
        EXPECT_EQ(plugin.isBusesLayoutSupported(layout(in, out)), accepted)
            << in.getDescription() << " / " << out.getDescription();

    // The main processor keeps its own rule: two to four channels on each side.
    VantorelProcessor processor;
    for (auto [channels, accepted] : { std::pair { 1, false }, { 2, true }, { 3, true }, { 4, true }, { 5, false } })
    {
        const auto set = Set::discreteChannels(channels);
        EXPECT_EQ(processor.isBusesLayoutSupported(layout(set, set)), accepted) << channels;
    }
}

TEST(InternalPluginHostCallbacks, ProgramsChannelsAndEffects)
{
    TestPlugin plugin;
    EXPECT_EQ(plugin.getNumPrograms(), 1);
    EXPECT_EQ(plugin.getCurrentProgram(), 1);
    EXPECT_EQ(plugin.getProgramName(0), "");
    EXPECT_EQ(plugin.getCurrentProgramName(), "");
    EXPECT_TRUE(plugin.getProgramsList().isEmpty());
    EXPECT_EQ(plugin.getInputChannelName(0), "1");
    EXPECT_EQ(plugin.getOutputChannelName(1), "2");
    EXPECT_TRUE(plugin.hasEditor());
    EXPECT_EQ(plugin.createEditor(), nullptr);

    // Loading needs a chain that can take the plug-in and a description with a name.
    EXPECT_FALSE(plugin.loadEffect(std::make_unique<juce::PluginDescription>()));
    plugin.setAsMasterProcessor(true);
    EXPECT_FALSE(plugin.loadEffect(std::make_unique<juce::PluginDescription>()));
    // The nameless description passes here, so the name is checked by the chain and not by the
    // plug-in object.
    ChainedPlugin chained(std::make_unique<ChainWithSlotTwo>());
    EXPECT_TRUE(chained.loadEffect(std::make_unique<juce::PluginDescription>()));
    EXPECT_FALSE(chained.loadEffect(nullptr));
}

TEST(InternalPluginHostCallbacks, AChangedChainFollowsTheObjectsPlayHead)
{
    TestPlugin plugin;
    plugin.setAsMasterProcessor(true);
    auto* chain = plugin.getEffectsHost();
    ASSERT_NE(chain, nullptr);
    ScriptedPlayHead host;
    plugin.setPlayHead(&host);

    // A change from another broadcaster must not touch the chain; the play head is handed on when
    // the chain itself reports a change.
    plugin.changeListenerCallback(&plugin.getModListBroadcaster());
    EXPECT_EQ(chain->getPlayHead(), nullptr);
    chain->sendSynchronousChangeMessage();
    EXPECT_EQ(chain->getPlayHead(), &host);
}

TEST(InternalPluginHostCallbacks, LiveModeClosesItsOwnGestureAndIsIdleOutsideLiveMode)
{
    TestPlugin plugin(4);
    plugin.getEnabledParam().setParamValue(0.0f);
    plugin.parameterGestureChanged(0, true);
    EXPECT_EQ(plugin.getEnabledParam().getParamValue(), 0.0f);
    plugin.parameterGestureChanged(0, false);

    plugin.getLiveParam().setParamValue(1.0f);
    // Live mode enables the plug-in for as long as the gesture lasts. The enabled parameter's own
    // gesture is already closed after this call, while parameter 3 is still held.
    plugin.parameterGestureChanged(3, true);
    EXPECT_EQ(plugin.getEnabledParam().getParamValue(), 1.0f);
    EXPECT_FALSE(plugin.getEnabledParam().isGesturing());
    plugin.parameterGestureChanged(3, false);
    EXPECT_EQ(plugin.getEnabledParam().getParamValue(), 0.0f);
}

namespace
{
// An object that runs modulation and registers its parameters with the host, so that their gestures
// reach the object's gesture callback.
struct Capture : ::testing::Test
{
    Capture()
    {
        plugin.initParams();
        plugin.setRunModulation(true);
        // Length and sync are passed on to a new sequencer; the first test expects these same 2
        // and 1 there.
        plugin.getRecordLengthParam().setParamValue(2.0f);
        plugin.getRecordSyncParam().setParamValue(1.0f);
        plugin.setRecordMods(true);
    }

    // Runs modulation over one silent block of 512 samples. Moving a parameter or ending its
    // gesture is followed by this call before the tests read the outcome.
    void block()
    {
        work.clear();
        plugin.buildMods(work, midi);
    }

    // Looks through the sources in order and gives the first sequencer bound to the parameter, or
    // null, which the tests use to show that nothing was recorded. Other source types fail the
    // cast and are passed over.
    SeqMod* sequencerOf(MidiParam* p)
    {
        for (int i = 0; i < plugin.getNumModSources(); ++i)
            if (auto* s = dynamic_cast<SeqMod*>(plugin.getModSource(i)); s != nullptr && s->getBoundParam() == p)
                return s;
        return nullptr;
    }

    TestPlugin plugin { 4 };
    juce::AudioBuffer<float> work { 2, 512 };
    juce::MidiBuffer midi;
};
} // namespace

TEST_F(Capture, AGestureArmsASequencerThatReplaysItAndTheParameterReturnsToItsBase)
{
    auto* p = plugin.getMidiParam(0);
    // The base is set before the gesture, because the recorded key is an offset from it.
    p->setValue(0.25f);
    p->startGesture();

    auto* seq = sequencerOf(p);
    ASSERT_NE(seq, nullptr);
    EXPECT_TRUE(seq->isRecordArmed());
    EXPECT_EQ(seq->getRecordTarget(), p);
    EXPECT_FLOAT_EQ(seq->getLengthParam().getParamValue(), 2.0f);
    EXPECT_FLOAT_EQ(seq->getSyncParam().getParamValue(), 1.0f);
    EXPECT_EQ(seq->getRangeParam().getValue(), 1.0f);
    ASSERT_EQ(seq->getNumLinks(), 1);
    EXPECT_EQ(seq->getLink(0).depth, 1.0f);

    p->updateValue(0.75f, true, 0.0);
    block();
    // 0.75 - 0.25 = 0.5: the key holds the distance from the base, not the value itself.
    EXPECT_FLOAT_EQ(seq->getPoint(0), 0.5f); // the key at the host position 0

    p->endGesture();
    block();
    // The movement now lives in the sequencer, so the parameter goes back to 0.25 instead of
    // staying at 0.75.
    EXPECT_FLOAT_EQ(p->getValue(), 0.25f);
}

TEST_F(Capture, TouchingAgainReArmsTheSameSourceAtFullDepth)
{
    auto* p = plugin.getMidiParam(2);
    p->startGesture();
    p->endGesture();
    auto* seq = sequencerOf(p);
    ASSERT_NE(seq, nullptr);
    // The depth is lowered and the source disarmed by hand, so that the second gesture has both to
    // restore.
    seq->setLinkDepth(0, 0.3f);
    seq->setRecording(nullptr);

    p->startGesture();
    // The same pointer and a single link show that the source is reused; a second link could apply
    // the movement twice.
    EXPECT_EQ(sequencerOf(p), seq);
    EXPECT_TRUE(seq->isRecordArmed());
    ASSERT_EQ(seq->getNumLinks(), 1);
    EXPECT_EQ(seq->getLink(0).depth, 1.0f);
    p->endGesture();

    plugin.stopModRecordings();
    EXPECT_FALSE(seq->isRecordArmed());
}

TEST_F(Capture, NothingIsRecordedWhileTheSwitchIsOffOrForMetaParameters)
{
    // Recording is on from the fixture, so the meta flag alone keeps this gesture out.
    plugin.getMidiParam(3)->setMetaParameter(true);
    plugin.getMidiParam(3)->startGesture();
    plugin.getMidiParam(3)->endGesture();
    EXPECT_EQ(sequencerOf(plugin.getMidiParam(3)), nullptr);

    plugin.setRecordMods(false);
    plugin.getMidiParam(0)->startGesture();
    plugin.getMidiParam(0)->endGesture();
    EXPECT_EQ(sequencerOf(plugin.getMidiParam(0)), nullptr);
}
