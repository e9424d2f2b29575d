/*
 * Tests saving and loading of the whole plug-in state as a host does it. Saving returns bytes at
 * once, while loadState hands the work to a load thread that is started through the message loop,
 * so tests either wait with waitForStateLoad or pump messages to catch a load under way.
 * SceneTestPlugin counts its scene loads and can slow them down, which makes the timing cases
 * repeatable. Other tests build older or partial trees by hand and check what is taken from them.
 */
#include "framework/state/HostStateFixtures.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

// Every test reads the preset folders (a "loaded_preset" is looked up there): they are temporary ones.
class HostState : public ::testing::Test
{
    // Made before each test body and removed after it, so plug-in objects inside a test never
    // outlive the folders.
    TemporaryMakerFolders folders;
};

TEST_F(HostState, RoundTripRestoresTheSceneAndSavesTheSameBytesAgain)
{
    SceneTestPlugin source;
    makeDistinct(source);
    const auto saved = saveState(source);
    // Two saves in a row must agree, or comparing bytes after a reload would prove nothing.
    EXPECT_EQ(saveState(source), saved);

    const auto root = treeOf(saved);
    EXPECT_EQ(root.getType().toString(), "state");
    EXPECT_EQ(root["name"].toString(), "Bright Pad");
    // The metadata lies at the root, with its asset first, and the plug-in's own node follows. The
    // node type is the name "My FX!" without its blank and exclamation mark.
    ASSERT_EQ(root.getNumChildren(), 2);
    EXPECT_EQ(root.getChild(0).getType().toString(), "asset");
    const auto node = root.getChild(1);
    EXPECT_EQ(node.getType().toString(), "MyFX");
    EXPECT_EQ(node.getChild(0).getType().toString(), "intPlugEnabled");
    EXPECT_TRUE(node.getChildWithName("Cutoff").isValid());
    EXPECT_FALSE(node.getChildWithName("Window").isValid()) << "kept in the settings only";
    EXPECT_TRUE(node.getChildWithName("inNode").isValid());
    EXPECT_TRUE(node.getChildWithName("outNode").isValid());
    EXPECT_EQ(node["loaded_preset"].toString(), "Bright Pad");
    // makeDistinct adds one source, but a new object already has one. The LFO is therefore number
    // 1, not 0.
    EXPECT_EQ(static_cast<int>(node["numOfMods"]), 2);
    EXPECT_EQ(static_cast<int>(node["numOfMetaMods"]), 1);
    EXPECT_EQ(static_cast<int>(node["numOfMidiMods"]), 1);

    SceneTestPlugin restored;
    loadState(restored, saved);
    ASSERT_TRUE(waitForStateLoad(restored));
    EXPECT_FLOAT_EQ(restored.getMidiParam(0)->getParamValue(), 7.5f);
    EXPECT_FLOAT_EQ(restored.getMidiParam(1)->getParamValue(), 2.25f);
    EXPECT_EQ(restored.character, "warm");
    EXPECT_EQ(restored.voices, 5);
    EXPECT_EQ(restored.getCurrentPresetName(), "Bright Pad");
    EXPECT_FLOAT_EQ(restored.getInputNode().volume.getParamValue(), 0.5f);
    EXPECT_FLOAT_EQ(restored.getOutputNode().pan.getParamValue(), -30.0f);
    ASSERT_EQ(restored.getNumModSources(), 2);
    ASSERT_EQ(restored.getMod(1)->getType(), AutoMod::LFO);
    ASSERT_EQ(restored.getMod(1)->getNumLinks(), 2);
    // Links are stored by parameter index, so they must point at the parameters of the restored
    // object and not at those of the source.
    EXPECT_EQ(restored.getMod(1)->getLink(0).param.get(), restored.getMidiParam(0));
    EXPECT_FLOAT_EQ(restored.getMod(1)->getLink(1).depth, -0.25f);
    ASSERT_EQ(restored.getNumMetaMods(), 1);
    EXPECT_EQ(restored.getMetaMod(0)->getLink(0).param.get(), restored.getMidiParam(1));
    EXPECT_EQ(restored.getNumMidiMods(), 1);
    EXPECT_EQ(static_cast<int>(restored.getCurrentMetadata().getChildWithName("asset")["id"]), 42);
    // Covers everything that is saved, including parts not compared one by one above.
    EXPECT_EQ(saveState(restored), saved) << "a restored object saves the same bytes";
}

TEST_F(HostState, MetadataWithoutANameOrAssetWritesNeither)
{
    SceneTestPlugin plugin;
    const auto root = treeOf(saveState(plugin));
    // The one child is the plug-in's node: an object without metadata adds neither an asset nor a
    // name at the root.
    ASSERT_EQ(root.getNumChildren(), 1);
    EXPECT_EQ(root.getChild(0).getType().toString(), "MyFX");
    EXPECT_FALSE(root.getChild(0).hasProperty("loaded_preset"));
    EXPECT_EQ(root.getNumProperties(), 0);
}

TEST_F(HostState, SavingWhileALoadIsPendingOrRunningGivesThePendingStateAndKeepsTheLoad)
{
    SceneTestPlugin source;
    makeDistinct(source);
    const auto saved = saveState(source);

    SceneTestPlugin restored;
    // Keeps the scene running for about 150 ms, long enough to save in the middle of it.
    restored.sceneDelayMs = 150;
    const auto before = saveState(restored);
    loadState(restored, saved);
    // No messages have been handled since loadState, so the load is waiting and hasn't begun.
    EXPECT_TRUE(restored.isStateLoadPending());
    EXPECT_EQ(saveState(restored), saved) << "pending";

    // The load starts from the message loop, so it has to be pumped here or isLoading would stay
    // false.
    while (! restored.isLoading())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    // A save during the load returns the bytes being loaded, not a half-applied mixture.
    EXPECT_EQ(saveState(restored), saved) << "running";
    ASSERT_TRUE(waitForStateLoad(restored));
    // One scene load in total: the saves neither cancelled the load nor started another.
    EXPECT_EQ(restored.sceneLoads.load(), 1);
    EXPECT_EQ(restored.character, "warm");
    EXPECT_EQ(saveState(restored), saved);
    // A new object saves something different, so the equal results above can't come from an object
    // that was never changed.
    EXPECT_NE(before, saved);
}

TEST_F(HostState, ANewLoadStopsTheRunningOneAndTheLastStateWins)
{
    // The two states differ in parameter, scene and metadata, so leftovers of the first would show
    // in the final comparison.
    SceneTestPlugin first, second;
    makeDistinct(first);
    second.getMidiParam(0)->setParamValue(1.0f);
    second.character = "dark";
    second.getCurrentMetadata().setProperty("name", "Dark Lead", nullptr);
    second.getCurrentMetadata().appendChild(juce::ValueTree("asset", { { "id", 7 } }), nullptr);
    const auto firstState = saveState(first), secondState = saveState(second);

    SceneTestPlugin target;
    target.sceneDelayMs = 2000;
    loadState(target, firstState);
    while (! target.isLoading())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    // Loading has begun, but perhaps not the scene. The counter rises on entry to loadScene, so
    // after this loop the load is inside it.
    while (target.sceneLoads.load() == 0)
        juce::Thread::sleep(1);

    // The loop in loadScene reads this value at each turn, so zero ends the running delay as well
    // as leaving none for the second load.
    target.sceneDelayMs = 0;
    const auto started = juce::Time::getMillisecondCounter();
    loadState(target, secondState);
    ASSERT_TRUE(waitForStateLoad(target));
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 1000u) << "the running job stopped at its next check";
    EXPECT_FLOAT_EQ(target.getMidiParam(0)->getParamValue(), 1.0f);
    EXPECT_EQ(target.character, "dark");
    EXPECT_EQ(saveState(target), secondState) << "with the second state's metadata";
}

TEST_F(HostState, ATreeWithoutThisObjectsNodeAppliesThePreviousNodeAgain)
{
    SceneTestPlugin plugin;
    plugin.getMidiParam(0)->setParamValue(3.0f);
    // Saving has a lasting effect here: the object remembers the node it saved, with the value 3,
    // and the later 6 is never saved.
    const auto own = saveState(plugin);
    plugin.getMidiParam(0)->setParamValue(6.0f);

    juce::ValueTree other("state");
    // A valid tree, but its child belongs to another plug-in, so there is nothing in it for this
    // object to load.
    other.appendChild(juce::ValueTree("SomeoneElse"), nullptr);
    juce::MemoryOutputStream out;
    other.writeToStream(out);
    loadState(plugin, out.getMemoryBlock());
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_FLOAT_EQ(plugin.getMidiParam(0)->getParamValue(), 3.0f) << "the node of the last save";
    // The bytes aren't compared; it is the save itself that matters.
    juce::ignoreUnused(own);
}

TEST_F(HostState, LegacyHexStateIsRead)
{
    SceneTestPlugin source;
    source.getMidiParam(1)->setParamValue(4.0f);
    const auto node = treeOf(saveState(source)).getChildWithName("MyFX");
    juce::MemoryOutputStream nodeBytes;
    node.writeToStream(nodeBytes);

    juce::ValueTree legacy("state");
    // The older form keeps the whole node as hex text in a "state" property instead of as a child.
    // Group size 0 writes the digits without blanks between them.
    legacy.setProperty(
        "state", juce::String::toHexString(nodeBytes.getData(), static_cast<int>(nodeBytes.getDataSize()), 0), nullptr);
    juce::MemoryOutputStream chunk;
    legacy.writeToStream(chunk);

    SceneTestPlugin restored;
    loadState(restored, chunk.getMemoryBlock());
    ASSERT_TRUE(waitForStateLoad(restored));
    EXPECT_FLOAT_EQ(restored.getMidiParam(1)->getParamValue(), 4.0f);
}

TEST_F(HostState, LoadFromTreeStartsFromAFreshStateAndAnEmptyNodeChangesNothing)
{
    SceneTestPlugin plugin;
    plugin.getMidiParam(0)->setParamValue(8.0f);
    // This tree has metadata but no node for the plug-in. The name is taken over, while the
    // parameter stays at 8 and loadScene isn't called.
    juce::ValueTree preset("Preset", { { "name", "Other" } });
    plugin.loadFromTree(preset);
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_FLOAT_EQ(plugin.getMidiParam(0)->getParamValue(), 8.0f);
    EXPECT_EQ(plugin.sceneLoads.load(), 0);
    EXPECT_EQ(plugin.getCurrentPresetName(), "Other");
}

TEST_F(HostState, LegacyModulationRecordsAreRead)
{
    // No "numOfMods": four sources; "mod_scalars" as text gives depths per source.
    juce::ValueTree node("MyFX");
    // The three depths belong to sources 0, 1 and 2. A depth of 0 makes no link, 0.5 links source
    // 1, 1 links source 2, and source 3 has no number and so no link.
    node.appendChild(juce::ValueTree("Cutoff", { { "value", 2.0 }, { "mod_scalars", "0 0.5 1" } }), nullptr);

    SceneTestPlugin plugin;
    loadState(plugin, stateWithNode(node));
    ASSERT_TRUE(waitForStateLoad(plugin));
    ASSERT_EQ(plugin.getNumModSources(), 4);
    EXPECT_EQ(plugin.getMod(0)->getNumLinks(), 0);
    ASSERT_EQ(plugin.getMod(1)->getNumLinks(), 1);
    EXPECT_EQ(plugin.getMod(1)->getLink(0).param.get(), plugin.getMidiParam(0));
    EXPECT_FLOAT_EQ(plugin.getMod(1)->getLink(0).depth, 0.5f);
    ASSERT_EQ(plugin.getMod(2)->getNumLinks(), 1);
    EXPECT_FLOAT_EQ(plugin.getMod(2)->getLink(0).depth, 1.0f);
    EXPECT_EQ(plugin.getMod(3)->getNumLinks(), 0);
    EXPECT_FLOAT_EQ(plugin.getMidiParam(0)->getParamValue(), 2.0f);
}

TEST_F(HostState, ALockedSourceKeepsItsKindSceneAndLinksAgainstAnotherStoredKind)
{
    SceneTestPlugin plugin;
    // The source comes back already linked to parameter 1, so the link added below is its second.
    auto own = plugin.getOrCreateModFor(AutoMod::LFO, plugin.getMidiParam(1));
    own->isLocked = true;
    own->addLink(plugin.getMidiParam(0), 0.75f);

    // The stored record differs in kind and links parameter 2, so any part of it that got through
    // would be noticed.
    juce::ValueTree node("MyFX", { { "numOfMods", 1 } });
    juce::ValueTree record("mod0", { { "modType", static_cast<int>(AutoMod::ADSR) } });
    juce::ValueTree links("modLinks");
    links.appendChild(juce::ValueTree("link", { { "paramIndex", 2 }, { "scalar", 1.0 } }), nullptr);
    record.appendChild(links, nullptr);
    node.appendChild(record, nullptr);

    loadState(plugin, stateWithNode(node));
    ASSERT_TRUE(waitForStateLoad(plugin));
    ASSERT_EQ(plugin.getNumModSources(), 1);
    // It must be the same object, not a new one with equal settings.
    EXPECT_EQ(plugin.getMod(0).get(), own.get());
    EXPECT_EQ(own->getType(), AutoMod::LFO);
    ASSERT_EQ(own->getNumLinks(), 2);
    EXPECT_EQ(own->getLink(1).param.get(), plugin.getMidiParam(0));

    // With the same kind stored, the record is loaded.
    record.setProperty("modType", static_cast<int>(AutoMod::LFO), nullptr);
    // Tree handles share their data, so the new kind set on the record is also in the node. The
    // source is still locked, which shows that the lock keeps out a different kind but not a
    // record of its own kind.
    loadState(plugin, stateWithNode(node));
    ASSERT_TRUE(waitForStateLoad(plugin));
    // The stored link replaces both old ones instead of being added to them.
    ASSERT_EQ(own->getNumLinks(), 1);
    EXPECT_EQ(own->getLink(0).param.get(), plugin.getMidiParam(2));
}

TEST_F(HostState, ALoadedPresetWithAFileBecomesTheSnapshotAndTheMetadata)
{
    SceneTestPlugin source;
    makeDistinct(source);
    const auto saved = saveState(source);

    juce::ValueTree preset("Preset", { { "name", "Bright Pad" }, { "pack", "Warm Pack" } });
    preset.appendChild(juce::ValueTree("asset", { { "id", 9 } }), nullptr);
    // A copy has no parent, so it can be placed under the preset and changed without touching the
    // saved tree.
    auto presetNode = treeOf(saved).getChildWithName("MyFX").createCopy();
    presetNode.setProperty("character", "as stored in the preset", nullptr);
    preset.appendChild(presetNode, nullptr);
    // The folder carries the plug-in's full name "My FX!", unlike the node type "MyFX". The file
    // name has to match the "loaded_preset" stored in the state.
    const auto file = presetDir().getChildFile("My FX!").getChildFile("Warm Pack").getChildFile("Bright Pad.fx");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(preset.createXml()->writeTo(file));

    SceneTestPlugin restored;
    loadState(restored, saved);
    // Checked before waiting: the snapshot and the metadata are in place when loadState returns,
    // ahead of the load itself.
    EXPECT_TRUE(restored.getSavedStateSnapshot().isEquivalentTo(presetNode));
    EXPECT_EQ(restored.getCurrentMetadata()["pack"].toString(), "Warm Pack");
    // The asset comes from the preset file, with id 9, and not from the host's state, which has
    // 42.
    EXPECT_EQ(static_cast<int>(restored.getCurrentMetadata().getChild(0)["id"]), 9);
    ASSERT_TRUE(waitForStateLoad(restored));
    EXPECT_EQ(restored.character, "warm") << "the host's state is applied, the preset is only the reference";
}

TEST_F(HostState, ObjectsMadeWhileLoadingBelongToTheLoadingObject)
{
    SceneTestPlugin source;
    const auto saved = saveState(source);

    SceneTestPlugin plugin;
    InternalPlugin* masterOfNested = nullptr;
    bool loadedOnTheLoadThread = false;
    // Runs inside loadScene, on whichever thread does the loading. The captured variables are read
    // after the wait, when that thread has finished with them.
    plugin.onLoadScene = [&] {
        const SceneTestPlugin nested;
        masterOfNested = nested.getMasterPlugin();
        // The null check comes first because getCurrentThread returns null on a thread that JUCE
        // didn't start, such as the main one.
        loadedOnTheLoadThread = juce::Thread::getCurrentThread() != nullptr
                                && juce::Thread::getCurrentThread()->getThreadName() == "Plug Load-Save Thread";
    };
    loadState(plugin, saved);
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_EQ(masterOfNested, &plugin);
    EXPECT_TRUE(loadedOnTheLoadThread);
    // The loading object is the active master just for the time of the load, and none is left on
    // this thread.
    EXPECT_EQ(MasterPluginScope::getActiveMaster(), nullptr);
}

TEST_F(HostState, AnObjectGoingAwayStopsItsLoadAtTheNextCheck)
{
    SceneTestPlugin source;
    const auto saved = saveState(source);
    // Held by a pointer so that the test can destroy the object while its load is running.
    auto plugin = std::make_unique<SceneTestPlugin>();
    plugin->sceneDelayMs = 5000;
    loadState(*plugin, saved);
    // Messages are pumped until the scene has been entered, so the object is destroyed with the
    // thread at work and not before it starts.
    while (plugin->sceneLoads.load() == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    const auto started = juce::Time::getMillisecondCounter();
    // The destructor of SceneTestPlugin stops the load thread while its members still exist, since
    // loadScene uses them. The delay loop asks every millisecond whether to exit, so this takes
    // far less than the 5000 ms the scene would need.
    plugin.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 1000u);
}
