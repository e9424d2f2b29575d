// The swept filter's parameters, its slot descriptions, scenes, response curve and buses.
#include "effects/BuiltInEffects.h"
#include "effects/dynamics/Swerlin.h"
#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "framework/util/ValueRanges.h"
#include "modulation/sources/WaveGenMod.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The four filter slots are reached by position, because their names, units and ranges change with
// the filter type and character. k runs from 0 to 3: cutoff, then two slots whose meaning varies,
// then slope.
MidiParam& slot(SwerlinProcessor& s, int k) { return *s.getMidiParam(SwerlinProcessor::firstFilterSlot + k); }

// Runs the message loop for ms milliseconds, so that work posted to the message thread is done
// before the test goes on or its objects are destroyed.
void pump(int ms = 5) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// A copy of tree whose child named from is named to, with the same properties and children.
juce::ValueTree renameChild(const juce::ValueTree& tree, const juce::Identifier& from, const juce::Identifier& to)
{
    // The copy is deep, so the caller's tree keeps its old child. The callers first assert that
    // the child exists; without it, an empty node would be appended.
    auto copy = tree.createCopy();
    const auto child = copy.getChildWithName(from);
    // A ValueTree's type is fixed when it is made, so renaming means building a new node and
    // moving the content over.
    juce::ValueTree renamed(to);
    renamed.copyPropertiesAndChildrenFrom(child, nullptr);
    // The new node goes in before the old one is removed, because indexOf needs the old one to be
    // there still. That keeps the child's position among its siblings.
    copy.addChild(renamed, copy.indexOf(child), nullptr);
    copy.removeChild(child, nullptr);
    return copy;
}
} // namespace

TEST(Swerlin, ANewEffectStartsAsDescribed)
{
    // The factory hands over ownership, which the unique_ptr takes; s is only a typed view of the
    // same object and must not outlive it.
    std::unique_ptr<InternalPlugin> made(InternalPlugin::CreatePluginInstance(SwerlinProcessor::typeNumber));
    auto* s = dynamic_cast<SwerlinProcessor*>(made.get());
    ASSERT_NE(s, nullptr) << "factory type 2 builds the real effect";
    EXPECT_EQ(s->getPluginDescription().uniqueId, 2);
    EXPECT_TRUE(s->hasEditor());
    const std::unique_ptr<juce::AudioProcessorEditor> editor(s->createEditor());
    EXPECT_NE(editor, nullptr) << "its window shows its own panel";

    // These are the names a host sees. They can differ from the displayed ones: the parameter the
    // host calls "LFO Amp" is shown as "LFO %", as checked below.
    const char* hostNames[] = { "intPlugEnabled", "Mix",      "Freq",    "Res",      "Drive",    "Slope",
                                "Mode",           "LFO Freq", "LFO Amp", "LFO Warp", "LFO Phase" };
    ASSERT_EQ(s->getNumParams(), 11);
    ASSERT_EQ(s->getParameters().size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(s->getParameters()[i]->getName(100), hostNames[i]) << i;
    EXPECT_EQ(s->getMidiParam(SwerlinProcessor::lfoAmpIndex)->getName(), "LFO %");
    EXPECT_EQ(s->getMidiParam(SwerlinProcessor::lfoWarpIndex)->getName(), "LFO Skew");
    EXPECT_EQ(s->getMidiParam(SwerlinProcessor::enabledIndex)->getParamValue(), 1.0f);
    EXPECT_FLOAT_EQ(s->getMidiParam(SwerlinProcessor::mixIndex)->getParamValue(), 100.0f);

    EXPECT_EQ(s->filter.getTopologyInForce(), (int) LinearSVFType);
    EXPECT_EQ(s->filter.getFilterType(), (int) LP);
    struct Shown
    {
        const char* name;
        const char* units;
        float value;
    };
    // What the slots show for the linear low-pass. Slot 2 reads "Spread" here although the host
    // knows it as "Drive".
    const Shown shown[] = {
        { "Cutoff", "Hz", 1000.0f }, { "Res", "", 1.0f }, { "Spread", "%", 0.0f }, { "Slope", "dB", 24.0f }
    };
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(slot(*s, k).getName(), shown[k].name);
        EXPECT_EQ(slot(*s, k).getUnits(), shown[k].units);
        EXPECT_NEAR(slot(*s, k).getParamValue(), shown[k].value, 0.05f);
        EXPECT_TRUE(slot(*s, k).getParam()->audioRateFlag);
    }
    EXPECT_NEAR(slot(*s, 0).getMaxRange().convertFrom0to1(0.5f), 800.0f, 1.0f) << "Cutoff keeps its mel mapping";
    EXPECT_NEAR(slot(*s, 2).getMaxRange().end, 100.0f, 1e-3f);

    // Slot 0: the locked LFO the aliases drive; it modulates nothing yet. Slot 1: an empty source.
    ASSERT_EQ(s->getNumModSources(), 2);
    auto* lfo = dynamic_cast<WaveGenMod*>(s->getModSource(0));
    ASSERT_NE(lfo, nullptr);
    EXPECT_TRUE(lfo->isLocked);
    EXPECT_TRUE(lfo->enabled);
    EXPECT_EQ(lfo->getNumLinks(), 0);
    EXPECT_EQ(s->getLFOAutomator(), lfo);
    EXPECT_EQ(s->getModSource(1)->getType(), AutoMod::NONE);
    EXPECT_EQ(slot(*s, 0).getParam()->linkCount, 0) << "no stale link on Freq";
    // Compares addresses: the effect's LFO Freq and the LFO's own frequency are one parameter, so
    // there is no second value to keep in step.
    EXPECT_EQ(s->getMidiParam(SwerlinProcessor::lfoFreqIndex)->getParam(), lfo->getFreqParam().getParam());

    // The locked LFO is never handed out for another parameter, nor replaced.
    s->getOrCreateModFor(AutoMod::LFO, s->getMidiParam(SwerlinProcessor::resIndex));
    s->setMod(0, AutoMod::ADSR);
    EXPECT_EQ(s->getModSource(0), lfo);
    EXPECT_EQ(lfo->getNumLinks(), 0);

    s->setLFOEnabled(false);
    EXPECT_FALSE(lfo->enabled);
    pump();
}

TEST(Swerlin, SlotsAreRedescribedByTypeAndCharacter)
{
    SwerlinProcessor s;
    // None of the four is at its default (1000, 1, 0 and 24), so a slot that was reset by mistake
    // would show up.
    slot(s, 0).setParamValue(3150.0f);
    slot(s, 1).setParamValue(5.0f);
    slot(s, 2).setParamValue(40.0f);
    slot(s, 3).setParamValue(48.0f);

    // LP to HP: the same descriptions, so every value stays.
    s.setFilterType(HP);
    EXPECT_EQ(s.filter.getFilterType(), (int) HP);
    const float kept[] = { 3150.0f, 5.0f, 40.0f, 48.0f };
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(slot(s, k).getParamValue(), kept[k], 0.1f) << k;

    // To the low shelf: slot 1 becomes the boost and starts at its default.
    s.setFilterType(LowShelf);
    EXPECT_EQ(slot(s, 1).getName(), "Boost");
    EXPECT_NEAR(slot(s, 1).getParamValue(), 0.0f, 1e-4f);
    EXPECT_NEAR(slot(s, 0).getParamValue(), 3150.0f, 0.1f);

    // Character 3 calls slot 2 "Drive", at its default 0.
    s.setFilterType(LP);
    s.setTopology(UnifiedSVFType);
    // No block is processed in this test, so the new character is requested but not yet running.
    // getTopologyInForce already answers with the request, and the slots are redescribed at once.
    EXPECT_EQ(s.filter.getTopologyInForce(), (int) UnifiedSVFType);
    EXPECT_EQ(slot(s, 2).getName(), "Drive");
    EXPECT_NEAR(slot(s, 2).getParamValue(), 0.0f, 1e-4f);
    EXPECT_EQ(slot(s, 2).getName(100), "Drive") << "the host name stays the creation name";
    EXPECT_EQ(s.getMidiParam(SwerlinProcessor::freqIndex)->getName(100), "Freq");

    // A scene renames and re-ranges, but keeps what it finds.
    slot(s, 2).setParamValue(0.4f);
    juce::ValueTree scene("Swerlin");
    scene.setProperty("topology", (int) LinearSVFType, nullptr);
    scene.setProperty("filterType", (int) LowShelf, nullptr);
    slot(s, 1).setParamValue(7.0f);
    s.loadScene(scene);
    EXPECT_EQ(slot(s, 2).getName(), "Spread");
    EXPECT_EQ(slot(s, 1).getName(), "Boost");
    EXPECT_NEAR(slot(s, 2).getParamValue(), 0.4f, 1e-3f);
    EXPECT_NEAR(slot(s, 1).getParamValue(), 7.0f, 1e-3f);
    EXPECT_NEAR(slot(s, 0).getParamValue(), 3150.0f, 0.1f);

    // Type numbers that are no named type change nothing.
    s.setFilterType(8);
    // The setters ignore an unknown number and keep the present state, here the low shelf.
    // loadScene differs: there an unknown number selects the linear character or the low-pass.
    s.setFilterType(0);
    s.setTopology(19);
    s.setTopology(-1);
    EXPECT_EQ(s.filter.getFilterType(), (int) LowShelf);
    EXPECT_EQ(s.filter.getTopologyInForce(), (int) LinearSVFType);
    pump();
}

TEST(Swerlin, ScenesKeepTheCharacterAndTypeAndMendDamagedNumbers)
{
    SwerlinProcessor s;
    // Neither choice is what a new effect starts with, so the loaded effect can only match by
    // reading the scene.
    s.setTopology(MirrorSVFType);
    s.setFilterType(BP);
    juce::ValueTree scene("Swerlin");
    s.saveScene(scene);
    EXPECT_EQ((int) scene["topology"], (int) MirrorSVFType);
    EXPECT_EQ((int) scene["filterType"], (int) BP);

    SwerlinProcessor loaded;
    loaded.loadScene(scene);
    EXPECT_EQ(loaded.filter.getTopologyInForce(), (int) MirrorSVFType);
    EXPECT_EQ(loaded.filter.getFilterType(), (int) BP);

    struct Case
    {
        juce::var topology, filterType;
        int expectedTopology, expectedType;
    };
    // Besides numbers out of range, the rows cover gaps inside it (type 8), text that is no
    // number, a double far too large for an int, missing properties, and numbers as text with
    // spaces around them, where " 6 " must still give HighShelf.
    const Case cases[] = {
        { 0, 2, LinearSVFType, HP },
        { 25, 8, LinearSVFType, LP },
        { -4, 12, LinearSVFType, LP },
        { "Ladder", 0, LinearSVFType, LP },
        { 1.0e300, -7, LinearSVFType, LP },
        { 11, 11, LadderFilterType, LsPeakHs },
        { juce::var(), juce::var(), LinearSVFType, LP },
        { "11", " 6 ", LadderFilterType, HighShelf },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.topology.toString() + " / " + c.filterType.toString());
        // Without this, a row expecting the linear low-pass could pass merely because the row
        // before it had left the effect there.
        loaded.loadScene(scene); // from the mirror band-pass each time
        juce::ValueTree damaged("Swerlin");
        // A void entry stands for a property that is absent, not one that is present and empty.
        // Absent properties must give the defaults and not keep the mirror band-pass.
        if (! c.topology.isVoid())
            damaged.setProperty("topology", c.topology, nullptr);
        if (! c.filterType.isVoid())
            damaged.setProperty("filterType", c.filterType, nullptr);
        loaded.loadScene(damaged);
        EXPECT_EQ(loaded.filter.getTopologyInForce(), c.expectedTopology);
        EXPECT_EQ(loaded.filter.getFilterType(), c.expectedType);
    }

    // The legacy "order" is a plain Slope value, limited by the range.
    juce::ValueTree legacy("Swerlin");
    // 2 is below the range and is raised to its lower end, 12. That result alone could also mean
    // two steps of 6 dB, but 60 staying 60 below shows that the number is used as it is.
    legacy.setProperty("order", 2.0f, nullptr);
    loaded.loadScene(legacy);
    EXPECT_FLOAT_EQ(slot(loaded, 3).getParamValue(), 12.0f);
    // This scene names no character, so loading it selects the linear one, whose Slope range
    // admits 60. The ladder's would stop at 48.
    legacy.setProperty("order", 60.0f, nullptr);
    loaded.loadScene(legacy);
    EXPECT_NEAR(slot(loaded, 3).getParamValue(), 60.0f, 1e-3f);
    // Presets are XML: numbers arrive as text. Text that is no number leaves Slope alone.
    legacy.setProperty("order", "36", nullptr);
    loaded.loadScene(legacy);
    EXPECT_NEAR(slot(loaded, 3).getParamValue(), 36.0f, 1e-3f);
    // 36 is left over from the load above and differs from the default 24, so both a reset and a
    // conversion of the bad value to 0 would be caught.
    for (const auto& bad : { juce::var("nonsense"), juce::var(std::nan("")), juce::var("") })
    {
        legacy.setProperty("order", bad, nullptr);
        loaded.loadScene(legacy);
        EXPECT_NEAR(slot(loaded, 3).getParamValue(), 36.0f, 1e-3f) << bad.toString();
    }
    pump();
}

TEST(Swerlin, AStateRoundTripKeepsTheSlotValuesOfACharacterWithOtherRanges)
{
    // The ladder's Slope runs over 12 .. 48: a value kept across the new range is also what the state saves.
    const TemporaryMakerFolders folders;
    SwerlinProcessor original;
    // Slope is not written after this, so it carries its 24 from the linear character's range into
    // the ladder's narrower one. Keeping the knob's position instead of the value would change the
    // slope, since the two ranges differ.
    original.setTopology(LadderFilterType);
    slot(original, 0).setParamValue(1000.0f);
    slot(original, 1).setParamValue(2.5f);
    juce::ValueTree root("root");
    original.saveToTree(root);

    SwerlinProcessor loaded;
    loaded.loadFromTree(root);
    ASSERT_TRUE(waitForStateLoad(loaded));
    EXPECT_EQ(loaded.filter.getTopologyInForce(), (int) LadderFilterType);
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(slot(loaded, k).getName(), slot(original, k).getName());
        EXPECT_NEAR(slot(loaded, k).getParamValue(), slot(original, k).getParamValue(), 1e-3f);
        // Compares the filter's own targets too: parameters could be restored correctly while the
        // filter still ran towards old values.
        EXPECT_NEAR(loaded.filter.getTarget(k), original.filter.getTarget(k), 1e-3f);
    }
    // The loop only compares the two effects with each other, so this pins the slope to its real
    // value in case both had drifted alike.
    EXPECT_NEAR(slot(loaded, 3).getParamValue(), 24.0f, 1e-3f);
    pump();
}

TEST(Swerlin, APendingSwapIsSavedAndFreezesTheCurve)
{
    SwerlinProcessor s;
    s.refreshResponseCurve(100);
    // A copy by value, since the filter refills its own vector on each refresh.
    const auto before = s.filter.responseCurveDb;
    ASSERT_EQ(before.size(), 100u);

    // No audio thread takes the swap: it stays pending, the newest request replacing the older.
    s.setTopology(LadderFilterType);
    s.setTopology(MirrorSVFType);
    ASSERT_TRUE(s.filter.swapPending.load());
    // Only audio processing completes a swap, so the running character is still the linear one,
    // while the scene saved next must hold the newest request.
    EXPECT_EQ(s.filter.getCurrentType(), (int) LinearSVFType);
    juce::ValueTree scene("Swerlin");
    s.saveScene(scene);
    EXPECT_EQ((int) scene["topology"], (int) MirrorSVFType);

    // Moving the cutoff from 1000 to 200 Hz would clearly change a low-pass curve. The update is
    // called directly, without waiting for the message loop, and the curve must still equal the
    // earlier one exactly.
    slot(s, 0).setParamValue(200.0f);
    s.handleAsyncUpdate();
    s.refreshResponseCurve(100);
    EXPECT_EQ(s.filter.responseCurveDb, before);

    // Back to the active character while the other is pending: the request is not the pending one, so it
    // is queued too.
    s.setTopology(LinearSVFType);
    // Comparing the request with the running character would find them equal and drop it, and the
    // mirror filter would then be swapped in against the user's last choice.
    EXPECT_EQ(s.filter.pendingType.load(), (int) LinearSVFType);
    pump();
}

TEST(Swerlin, TheResponseCurveFollowsTheFiltersMagnitude)
{
    SwerlinProcessor s;
    // Three points are too few for a curve, so none is made. The 2000 asked for next is limited to
    // 500.
    s.refreshResponseCurve(3);
    EXPECT_TRUE(s.filter.responseCurveDb.empty());

    s.refreshResponseCurve(2000);
    ASSERT_EQ(s.filter.responseCurveDb.size(), 500u);
    // Remembered to prove later that a refresh does not reallocate. Going down to 120 points fits
    // in the storage already used for 500.
    const auto* storage = s.filter.responseCurveDb.data();
    for (size_t i = 0; i < 500; ++i)
    {
        // Point i sits at (i + 1) / 500 of the mel range, so the last one is exactly 20 kHz and
        // the first lies just above 20 Hz.
        const float f = convertSpectrumFullRange_Mel(20.0f, 20000.0f, (float) (i + 1) / 500.0f);
        const float m = s.filter.getMagnitudeForFrequency(f, 44100.0f);
        // The curve holds loss, not gain, so its sign is flipped: magnitude 1 gives 0 and 0.5
        // gives about 6. The floor of 0.0631 limits it to about 23.9994 dB and keeps the logarithm
        // away from zero.
        const float expected = -20.0f * std::log10(juce::jmax(m, 0.0631f));
        ASSERT_NEAR(s.filter.responseCurveDb[i], expected, 0.01f) << f;
        ASSERT_LE(s.filter.responseCurveDb[i], 23.99945f);
    }
    EXPECT_NEAR(s.filter.responseCurveDb.front(), 0.0f, 0.1f) << "LP at 1 kHz passes 20 Hz";
    EXPECT_NEAR(s.filter.responseCurveDb.back(), 23.9994f, 1e-3f) << "and stops 20 kHz at the floor";

    s.refreshResponseCurve(120);
    EXPECT_EQ(s.filter.responseCurveDb.size(), 120u);
    EXPECT_EQ(s.filter.responseCurveDb.data(), storage) << "the reserved storage is reused";

    // The path has one point per value, rebuilt once the curve has changed.
    pump();
    const auto path = s.getFreqResponse();
    // x is the point's index, so 120 points end at 119. y is the loss, which grows downwards, so
    // the bottom edge is the 23.9994 floor.
    EXPECT_NEAR(path.getBounds().getRight(), 119.0f, 1e-3f);
    EXPECT_NEAR(path.getBounds().getBottom(), 23.9994f, 1e-3f);
    pump();
}

TEST(Swerlin, BusLayouts)
{
    SwerlinProcessor s;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const auto disabled = juce::AudioChannelSet::disabled();
    struct Case
    {
        juce::AudioChannelSet in, sidechain, out;
        bool accepted;
    };
    // Main input and output must match and be mono or stereo; matching alone is not enough, as the
    // LCR row shows. The sidechain may be mono, stereo or disabled, whatever the main width is.
    const Case cases[] = { { stereo, mono, stereo, true },
                           { stereo, stereo, stereo, true },
                           { mono, stereo, mono, true },
                           { stereo, disabled, stereo, true },
                           { stereo, stereo, mono, false },
                           { mono, stereo, stereo, false },
                           { stereo, juce::AudioChannelSet::create5point1(), stereo, false },
                           { juce::AudioChannelSet::createLCR(), mono, juce::AudioChannelSet::createLCR(), false } };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Order matters: the main input is bus 0 and the sidechain bus 1, as the bus names checked
        // at the end confirm.
        layout.inputBuses.add(c.in);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(s.isBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " / " << c.sidechain.getDescription() << " / " << c.out.getDescription();
    }
    EXPECT_EQ(s.getBus(true, 0)->getName(), "In");
    EXPECT_EQ(s.getBus(false, 0)->getName(), "Out");
    EXPECT_EQ(s.getBus(true, 1)->getName(), "Sidechain");
    pump();
}

TEST(Swerlin, AStateSavedUnderItsOlderNameLoadsStandaloneAndInASlot)
{
    const TemporaryMakerFolders folders;
    SwerlinProcessor original;
    original.setTopology(MirrorSVFType);
    original.setFilterType(HP);
    slot(original, 0).setParamValue(3150.0f);
    juce::ValueTree root("root");
    original.saveToTree(root);
    // States are written under the current name. This also guarantees that the rename below has a
    // child to work on.
    ASSERT_TRUE(root.getChildWithName("Swerlin").isValid());

    SwerlinProcessor standalone;
    auto legacy = renameChild(root, "Swerlin", "Tirfalden");
    standalone.loadFromTree(legacy);
    ASSERT_TRUE(waitForStateLoad(standalone));
    EXPECT_EQ(standalone.filter.getTopologyInForce(), (int) MirrorSVFType);
    EXPECT_EQ(standalone.filter.getFilterType(), (int) HP);
    EXPECT_NEAR(slot(standalone, 0).getParamValue(), 3150.0f, 0.1f);

    // In an effects chain the slot's own node holds the effect's child.
    juce::SharedResourcePointer<KnownPlugins> known;
    juce::PluginDescription description;
    // Finds the effect by its number in the known list. If it is not there, the description keeps
    // its initial id and the assertion after the loop stops the test.
    for (const auto& d : known->getEffectsList())
        if (d.uniqueId == SwerlinProcessor::typeNumber)
            description = d;
    ASSERT_EQ(description.uniqueId, SwerlinProcessor::typeNumber);
    EffectsHost chain;
    chain.getPluginRef(0)->loadPlugin(description, true);
    pump();
    auto* inSlot = dynamic_cast<SwerlinProcessor*>(chain.getEffect(0)->getBuiltIn());
    ASSERT_NE(inSlot, nullptr);
    inSlot->setTopology(MirrorSVFType);
    inSlot->setFilterType(HP);
    slot(*inSlot, 0).setParamValue(3150.0f);
    juce::ValueTree scene("scene");
    chain.saveEffectsChain(scene);
    // A ValueTree is a handle to shared data, so this is the slot's node inside scene and not a
    // copy of it.
    auto slotNode = scene.getChild(0).getChild(0);
    ASSERT_TRUE(slotNode.getChildWithName("Swerlin").isValid());
    const auto legacySlot = renameChild(slotNode, "Swerlin", "Tirfalden");
    // The slot's node is replaced at the same index, because the position says which slot it
    // belongs to. getChild(0) returns a handle into scene, so the edit reaches the tree that is
    // loaded next.
    scene.getChild(0).removeChild(0, nullptr);
    scene.getChild(0).addChild(legacySlot, 0, nullptr);

    EffectsHost reloaded;
    reloaded.loadEffectsChain(scene);
    pump();
    // The null check turns a slot that stayed empty into a failed assertion below instead of a
    // crash.
    auto* back = reloaded.getEffect(0) != nullptr ? dynamic_cast<SwerlinProcessor*>(reloaded.getEffect(0)->getBuiltIn())
                                                  : nullptr;
    ASSERT_NE(back, nullptr);
    // As with the standalone effect, the state must have finished loading before the filter and
    // slot are read.
    ASSERT_TRUE(waitForStateLoad(*back));
    EXPECT_EQ(back->filter.getTopologyInForce(), (int) MirrorSVFType);
    EXPECT_EQ(back->filter.getFilterType(), (int) HP);
    EXPECT_NEAR(slot(*back, 0).getParamValue(), 3150.0f, 0.1f);
    pump();
}
