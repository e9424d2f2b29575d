/*
 * Saves a plug-in's modulation sources to a juce::ValueTree with saveModScenes, reads them back
 * with loadModScenes and compares sources, links and depths. Some tests write the tree by hand
 * instead, to cover absent, out-of-range or non-finite values and a locked source. The tree holds
 * a count for each of the three lists and a child such as "mod0" per source, with its links under
 * "modLinks". A link is stored by the index of its parameter, so the reading plug-in needs the
 * same parameter layout. The last test takes depths from a text property on the parameter nodes
 * through loadLegacyModScalars.
 */
#include "framework/plugin/TestPlugin.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::ValueTree savedNode(InternalPlugin& plugin)
{
    juce::ValueTree node("Node");
    plugin.saveModScenes(node);
    return node;
}
} // namespace

TEST(InternalPluginModScenes, SourcesLinksAndMetaAndMidiListsRoundTrip)
{
    // A new plug-in already holds one empty source, so the LFO lands at index 1. That is why the
    // count below is 2 and the links are looked for in "mod1".
    TestPlugin source(4);
    auto lfo = source.addMod(AutoMod::LFO);
    lfo->addLink(source.getMidiParam(2), 0.5f);
    lfo->addLink(source.getMidiParam(3), -0.25f);
    source.addMetaMod()->addLink(source.getMidiParam(0), 1.0f);
    source.addMidiMod();
    source.addMidiMod();

    const auto node = savedNode(source);
    EXPECT_EQ(static_cast<int>(node["numOfMods"]), 2);
    EXPECT_EQ(static_cast<int>(node["numOfMetaMods"]), 1);
    EXPECT_EQ(static_cast<int>(node["numOfMidiMods"]), 2);
    const auto links = node.getChildWithName("mod1").getChildWithName("modLinks");
    ASSERT_EQ(links.getNumChildren(), 2);
    // Links are stored in the order they were added: child 0 is parameter 2, child 1 is parameter
    // 3 with -0.25, a value that float and double both hold exactly.
    EXPECT_EQ(static_cast<int>(links.getChild(0)["paramIndex"]), 2);
    EXPECT_DOUBLE_EQ(static_cast<double>(links.getChild(1)["scalar"]), -0.25);
    // A source without links writes no "modLinks" child at all, rather than an empty one.
    EXPECT_FALSE(node.getChildWithName("mod0").getChildWithName("modLinks").isValid());

    TestPlugin restored(4);
    restored.loadModScenes(node);
    ASSERT_EQ(restored.getNumModSources(), 2);
    EXPECT_EQ(restored.getMod(0)->getType(), AutoMod::NONE);
    ASSERT_EQ(restored.getMod(1)->getType(), AutoMod::LFO);
    ASSERT_EQ(restored.getMod(1)->getNumLinks(), 2);
    EXPECT_EQ(restored.getMod(1)->getLink(0).param.get(), restored.getMidiParam(2));
    EXPECT_EQ(restored.getMod(1)->getLink(1).depth, -0.25f);
    ASSERT_EQ(restored.getNumMetaMods(), 1);
    EXPECT_EQ(restored.getMetaMod(0)->getType(), AutoMod::META);
    EXPECT_EQ(restored.getMetaMod(0)->getLink(0).param.get(), restored.getMidiParam(0));
    EXPECT_EQ(restored.getNumMidiMods(), 2);

    // Saving the restored plug-in must give the same tree again. The comparison goes through
    // properties and children, so it also catches stored values that the checks above do not name.
    EXPECT_TRUE(savedNode(restored).isEquivalentTo(node));
}

TEST(InternalPluginModScenes, LinksOutsideTheArrayAreWrittenEmptyAndDroppedOnReading)
{
    TestPlugin plugin(2);
    MidiParam outsider("outsider", juce::NormalisableRange<float>(0.0f, 1.0f));
    plugin.getMod(0)->addLink(&outsider, 1.0f);
    plugin.getMod(0)->addLink(plugin.getMidiParam(1), 0.5f);
    // The links are added before and again after the change of kind, and the saved list must still
    // hold two, not four.
    plugin.setMod(0, AutoMod::LFO);
    plugin.getMod(0)->addLink(&outsider, 1.0f);
    plugin.getMod(0)->addLink(plugin.getMidiParam(1), 0.5f);

    const auto node = savedNode(plugin);
    const auto links = node.getChildWithName("mod0").getChildWithName("modLinks");
    ASSERT_EQ(links.getNumChildren(), 2);
    // The outsider has no index in this plug-in, so its link is stored as a child without
    // properties. Reading finds no index there and drops it, which leaves one link of the two.
    EXPECT_EQ(links.getChild(0).getNumProperties(), 0);

    TestPlugin restored(2);
    restored.loadModScenes(node);
    ASSERT_EQ(restored.getMod(0)->getNumLinks(), 1);
    EXPECT_EQ(restored.getMod(0)->getLink(0).param.get(), restored.getMidiParam(1));
}

TEST(InternalPluginModScenes, OlderRecordsAndCounts)
{
    TestPlugin plugin(3);
    juce::ValueTree node("Node");
    // No "numOfMods": four sources. Slot 1 is an older LFO record, slot 2 an unknown one.
    node.getOrCreateChildWithName("mod1", nullptr).appendChild(juce::ValueTree("Phase"), nullptr);
    node.getOrCreateChildWithName("mod2", nullptr).appendChild(juce::ValueTree("Other"), nullptr);
    auto links = node.getOrCreateChildWithName("mod3", nullptr);
    links.setProperty("modType", 3, nullptr);
    // Three parameters give valid indices 0 to 2, so index 7 goes, as does the record without an
    // index. Both records for parameter 2 stay, which makes two links out of four.
    auto linkList = links.getOrCreateChildWithName("modLinks", nullptr);
    linkList.appendChild(juce::ValueTree("link"), nullptr);                          // no index: dropped
    linkList.appendChild(juce::ValueTree("link", { { "paramIndex", 7 } }), nullptr); // out of range
    linkList.appendChild(juce::ValueTree("link", { { "paramIndex", 2 } }), nullptr); // depth 0
    linkList.appendChild(juce::ValueTree("link", { { "paramIndex", 2 }, { "scalar", 1.0 } }),
                         nullptr); // duplicate kept

    plugin.loadModScenes(node);
    ASSERT_EQ(plugin.getNumModSources(), 4);
    EXPECT_EQ(plugin.getMod(0)->getType(), AutoMod::NONE);
    EXPECT_EQ(plugin.getMod(1)->getType(), AutoMod::LFO);
    EXPECT_EQ(plugin.getMod(2)->getType(), AutoMod::NONE);
    ASSERT_EQ(plugin.getMod(3)->getType(), AutoMod::ADSR);
    ASSERT_EQ(plugin.getMod(3)->getNumLinks(), 2);
    // The first link kept is the one without "scalar": an absent depth reads as 0 and does not
    // remove the link.
    EXPECT_EQ(plugin.getMod(3)->getLink(0).depth, 0.0f);
}

TEST(InternalPluginModScenes, DamagedNumbersCostNothing)
{
    TestPlugin plugin(2);
    // 2000000000 still fits an int, so it takes a limit on the count to stop it. 1.0e300 does not
    // fit, and converting it to int is undefined in C++, so the range has to be checked before the
    // conversion.
    juce::ValueTree node("Node",
                         { { "numOfMods", 2000000000 }, { "numOfMetaMods", -5 }, { "numOfMidiMods", 1.0e300 } });
    auto record = node.getOrCreateChildWithName("mod0", nullptr);
    record.setProperty("modType", 1.0e300, nullptr);
    auto links = record.getOrCreateChildWithName("modLinks", nullptr);
    links.appendChild(
        juce::ValueTree("link", { { "paramIndex", std::numeric_limits<double>::quiet_NaN() }, { "scalar", 1.0 } }),
        nullptr);
    links.appendChild(
        juce::ValueTree("link", { { "paramIndex", 1 }, { "scalar", std::numeric_limits<double>::infinity() } }),
        nullptr);
    node.getOrCreateChildWithName("mod1", nullptr).setProperty("modType", 99, nullptr);

    plugin.loadModScenes(node);
    EXPECT_LE(plugin.getNumModSources(), 4);
    EXPECT_EQ(plugin.getMod(0)->getType(), AutoMod::NONE);
    EXPECT_EQ(plugin.getMod(1)->getType(), AutoMod::NONE);
    // The link with the NaN index is dropped although its depth is usable. The link to parameter 1
    // stays, and its infinite depth is read as 0.
    ASSERT_EQ(plugin.getMod(0)->getNumLinks(), 1);
    EXPECT_EQ(plugin.getMod(0)->getLink(0).depth, 0.0f);
    EXPECT_EQ(plugin.getNumMetaMods(), 0);
    EXPECT_EQ(plugin.getNumMidiMods(), 0);
}

TEST(InternalPluginModScenes, LockedSourceWithAnotherStoredKindKeepsKindAndLinks)
{
    TestPlugin plugin(2);
    auto lfo = plugin.getOrCreateModFor(AutoMod::LFO, plugin.getMidiParam(0));
    lfo->isLocked = true;

    // The record asks slot 0 for kind 3, which an earlier test reads as ADSR, and stores no links.
    // The locked source must remain the same object, with its kind and its link.
    juce::ValueTree node("Node", { { "numOfMods", 1 } });
    node.getOrCreateChildWithName("mod0", nullptr).setProperty("modType", 3, nullptr);
    plugin.loadModScenes(node);
    ASSERT_EQ(plugin.getMod(0), lfo);
    EXPECT_EQ(lfo->getType(), AutoMod::LFO);
    EXPECT_EQ(lfo->getNumLinks(), 1);
}

TEST(InternalPluginModScenes, LegacyModScalarsAddDepthsPerSource)
{
    TestPlugin plugin(2);
    plugin.setNumMods(3);
    plugin.getMod(2)->addLink(plugin.getMidiParam(1), 0.75f);

    // Each text holds one depth per source, by position. For parameter 0, "0 0.5 1" gives source 1
    // a depth of 0.5 and source 2 a depth of 1. For parameter 1, the 0.2 meets an existing link in
    // source 2 and the 9 belongs to no source, as there are three.
    juce::ValueTree node("Node");
    node.getOrCreateChildWithName(plugin.getMidiParam(0)->getNodeId(), nullptr)
        .setProperty("mod_scalars", "0 0.5 1", nullptr);
    node.getOrCreateChildWithName(plugin.getMidiParam(1)->getNodeId(), nullptr)
        .setProperty("mod_scalars", "0 0 0.2 9", nullptr);
    plugin.loadLegacyModScalars(node);

    // A depth of 0 creates no link, so source 0 stays empty.
    EXPECT_EQ(plugin.getMod(0)->getNumLinks(), 0);
    ASSERT_EQ(plugin.getMod(1)->getNumLinks(), 1);
    EXPECT_EQ(plugin.getMod(1)->getLink(0).depth, 0.5f);
    ASSERT_EQ(plugin.getMod(2)->getNumLinks(), 2);
    EXPECT_EQ(plugin.getMod(2)->getLink(0).depth, 0.75f); // already linked: unchanged
    EXPECT_EQ(plugin.getMod(2)->getLink(1).depth, 1.0f);
}
