#include "framework/state/HostStateFixtures.h"
#include "support/StateLoading.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock saveState(InternalPlugin& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation(block);
    return block;
}

void loadState(InternalPlugin& plugin, const juce::MemoryBlock& block)
{
    plugin.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

juce::ValueTree treeOf(const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData(block.getData(), block.getSize());
}

juce::MemoryBlock chunkOf(const juce::ValueTree& root)
{
    juce::MemoryOutputStream out;
    root.writeToStream(out);
    return out.getMemoryBlock();
}

// A state holding only the given plug-in node.
juce::MemoryBlock stateWithNode(const juce::ValueTree& node)
{
    juce::ValueTree root("state");
    root.appendChild(node, nullptr);
    return chunkOf(root);
}

// An object with every part of its state away from the defaults.
void makeDistinct(SceneTestPlugin& plugin)
{
    plugin.getMidiParam(0)->setParamValue(7.5f);
    plugin.getMidiParam(1)->setParamValue(2.25f);
    plugin.getMidiParam(2)->setParamValue(9.0f);
    plugin.character = "warm";
    plugin.voices = 5;
    auto meta = plugin.getCurrentMetadata();
    meta.setProperty("name", "Bright Pad", nullptr);
    meta.setProperty("pack", "Factory", nullptr);
    meta.addChild(juce::ValueTree("asset", { { "id", 42 } }), 0, nullptr);

    auto lfo = plugin.addMod(AutoMod::LFO);
    lfo->addLink(plugin.getMidiParam(0), 0.5f);
    lfo->addLink(plugin.getMidiParam(1), -0.25f);
    plugin.addMetaMod()->addLink(plugin.getMidiParam(1), 1.0f);
    plugin.addMidiMod();
    plugin.getInputNode().volume.setParamValue(0.5f);
    plugin.getOutputNode().pan.setParamValue(-30.0f);
}
} // namespace

TEST(HostState, RoundTripRestoresTheSceneAndSavesTheSameBytesAgain)
{
    SceneTestPlugin source;
    makeDistinct(source);
    const auto saved = saveState(source);
    EXPECT_EQ(saveState(source), saved);

    const auto root = treeOf(saved);
    EXPECT_EQ(root.getType().toString(), "state");
    EXPECT_EQ(root["name"].toString(), "Bright Pad");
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
    EXPECT_EQ(restored.getMod(1)->getLink(0).param.get(), restored.getMidiParam(0));
    EXPECT_FLOAT_EQ(restored.getMod(1)->getLink(1).depth, -0.25f);
    ASSERT_EQ(restored.getNumMetaMods(), 1);
    EXPECT_EQ(restored.getMetaMod(0)->getLink(0).param.get(), restored.getMidiParam(1));
    EXPECT_EQ(restored.getNumMidiMods(), 1);
    EXPECT_EQ(static_cast<int>(restored.getCurrentMetadata().getChildWithName("asset")["id"]), 42);
    EXPECT_EQ(saveState(restored), saved) << "a restored object saves the same bytes";
}

TEST(HostState, MetadataWithoutANameOrAssetWritesNeither)
{
    SceneTestPlugin plugin;
    const auto root = treeOf(saveState(plugin));
    ASSERT_EQ(root.getNumChildren(), 1);
    EXPECT_EQ(root.getChild(0).getType().toString(), "MyFX");
    EXPECT_FALSE(root.getChild(0).hasProperty("loaded_preset"));
    EXPECT_EQ(root.getNumProperties(), 0);
}

TEST(HostState, SavingWhileALoadIsPendingOrRunningGivesThePendingStateAndKeepsTheLoad)
{
    SceneTestPlugin source;
    makeDistinct(source);
    const auto saved = saveState(source);

    SceneTestPlugin restored;
    restored.sceneDelayMs = 150;
    const auto before = saveState(restored);
    loadState(restored, saved);
    EXPECT_TRUE(restored.isStateLoadPending());
    EXPECT_EQ(saveState(restored), saved) << "pending";

    while (! restored.isLoading())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    EXPECT_EQ(saveState(restored), saved) << "running";
    ASSERT_TRUE(waitForStateLoad(restored));
    EXPECT_EQ(restored.sceneLoads.load(), 1);
    EXPECT_EQ(restored.character, "warm");
    EXPECT_EQ(saveState(restored), saved);
    EXPECT_NE(before, saved);
}

TEST(HostState, ANewLoadStopsTheRunningOneAndTheLastStateWins)
{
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
    while (target.sceneLoads.load() == 0)
        juce::Thread::sleep(1);

    target.sceneDelayMs = 0;
    const auto started = juce::Time::getMillisecondCounter();
    loadState(target, secondState);
    ASSERT_TRUE(waitForStateLoad(target));
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 1000u) << "the running job stopped at its next check";
    EXPECT_FLOAT_EQ(target.getMidiParam(0)->getParamValue(), 1.0f);
    EXPECT_EQ(target.character, "dark");
    EXPECT_EQ(saveState(target), secondState) << "with the second state's metadata";
}

TEST(HostState, ATreeWithoutThisObjectsNodeAppliesThePreviousNodeAgain)
{
    SceneTestPlugin plugin;
    plugin.getMidiParam(0)->setParamValue(3.0f);
    const auto own = saveState(plugin);
    plugin.getMidiParam(0)->setParamValue(6.0f);

    juce::ValueTree other("state");
    other.appendChild(juce::ValueTree("SomeoneElse"), nullptr);
    juce::MemoryOutputStream out;
    other.writeToStream(out);
    loadState(plugin, out.getMemoryBlock());
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_FLOAT_EQ(plugin.getMidiParam(0)->getParamValue(), 3.0f) << "the node of the last save";
    juce::ignoreUnused(own);
}

TEST(HostState, LegacyHexStateIsRead)
{
    SceneTestPlugin source;
    source.getMidiParam(1)->setParamValue(4.0f);
    const auto node = treeOf(saveState(source)).getChildWithName("MyFX");
    juce::MemoryOutputStream nodeBytes;
    node.writeToStream(nodeBytes);

    juce::ValueTree legacy("state");
    legacy.setProperty("state", juce::String::toHexString(nodeBytes.getData(), static_cast<int>(nodeBytes.getDataSize()), 0), nullptr);
    juce::MemoryOutputStream chunk;
    legacy.writeToStream(chunk);

    SceneTestPlugin restored;
    loadState(restored, chunk.getMemoryBlock());
    ASSERT_TRUE(waitForStateLoad(restored));
    EXPECT_FLOAT_EQ(restored.getMidiParam(1)->getParamValue(), 4.0f);
}

TEST(HostState, LoadFromTreeStartsFromAFreshStateAndAnEmptyNodeChangesNothing)
{
    SceneTestPlugin plugin;
    plugin.getMidiParam(0)->setParamValue(8.0f);
    juce::ValueTree preset("Preset", { { "name", "Other" } });
    plugin.loadFromTree(preset);
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_FLOAT_EQ(plugin.getMidiParam(0)->getParamValue(), 8.0f);
    EXPECT_EQ(plugin.sceneLoads.load(), 0);
    EXPECT_EQ(plugin.getCurrentPresetName(), "Other");
}

TEST(HostState, LegacyModulationRecordsAreRead)
{
    // No "numOfMods": four sources; "mod_scalars" as text gives depths per source.
    juce::ValueTree node("MyFX");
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

TEST(HostState, ALockedSourceKeepsItsKindSceneAndLinksAgainstAnotherStoredKind)
{
    SceneTestPlugin plugin;
    auto own = plugin.getOrCreateModFor(AutoMod::LFO, plugin.getMidiParam(1));
    own->isLocked = true;
    own->addLink(plugin.getMidiParam(0), 0.75f);

    juce::ValueTree node("MyFX", { { "numOfMods", 1 } });
    juce::ValueTree record("mod0", { { "modType", static_cast<int>(AutoMod::ADSR) } });
    juce::ValueTree links("modLinks");
    links.appendChild(juce::ValueTree("link", { { "paramIndex", 2 }, { "scalar", 1.0 } }), nullptr);
    record.appendChild(links, nullptr);
    node.appendChild(record, nullptr);

    loadState(plugin, stateWithNode(node));
    ASSERT_TRUE(waitForStateLoad(plugin));
    ASSERT_EQ(plugin.getNumModSources(), 1);
    EXPECT_EQ(plugin.getMod(0).get(), own.get());
    EXPECT_EQ(own->getType(), AutoMod::LFO);
    ASSERT_EQ(own->getNumLinks(), 2);
    EXPECT_EQ(own->getLink(1).param.get(), plugin.getMidiParam(0));

    // With the same kind stored, the record is loaded.
    record.setProperty("modType", static_cast<int>(AutoMod::LFO), nullptr);
    loadState(plugin, stateWithNode(node));
    ASSERT_TRUE(waitForStateLoad(plugin));
    ASSERT_EQ(own->getNumLinks(), 1);
    EXPECT_EQ(own->getLink(0).param.get(), plugin.getMidiParam(2));
}
