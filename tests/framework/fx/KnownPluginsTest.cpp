/*
 * These tests drive the plug-in list through its file, its in-memory types and effect slots. Each
 * one first creates a TemporaryMakerFolders and then takes the shared KnownPlugins, so the list is
 * used with those folders already in place. Changes to the list and loads into a slot finish
 * through messages, which is why a pump stands between an action and its checks.
 */
#include <gtest/gtest.h>

#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "support/TemporaryMakerFolders.h"

namespace
{
// Gives the message loop 5 ms, so that work posted to the message thread is done before the next
// check.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(5); }
} // namespace

TEST(KnownPlugins, WithoutAListFileTheEffectsListHoldsTheTwentyBuiltIns)
{
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<KnownPlugins> known;
    EXPECT_TRUE(KnownPlugins::getListFile().existsAsFile());
    const auto effects = known->getEffectsList();
    ASSERT_EQ(effects.size(), 20);
    for (const auto& d : effects)
    {
        EXPECT_EQ(d.category, "Native");
        EXPECT_EQ(d.pluginFormatName, "custom");
    }
    EXPECT_TRUE(known->getInstrumentsList().isEmpty());
}

TEST(KnownPlugins, TheListIsSavedAsXmlAndReadBack)
{
    const TemporaryMakerFolders folders;
    juce::PluginDescription other;
    other.name = other.fileOrIdentifier = "Other";
    other.pluginFormatName = "VST3";
    other.uniqueId = 1234;
    {
        // The block ends this reference before the list is taken again below. If it was the last
        // one, the shared object goes with it, and "Other" can then only come back from the file.
        juce::SharedResourcePointer<KnownPlugins> known;
        known->getList().addType(other); // the change message saves the list
        pump();
    }
    auto xml = juce::parseXML(KnownPlugins::getListFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("KNOWNPLUGINS"));

    juce::SharedResourcePointer<KnownPlugins> reloaded;
    EXPECT_NE(reloaded->getList().getTypeForIdentifierString(other.createIdentifierString()), nullptr);
    // The 20 built-ins plus "Other" make 21: reading the file back must not add the built-ins a
    // second time.
    EXPECT_EQ(reloaded->getList().getNumTypes(), 21);

    KnownPlugins::getListFile().replaceWithText("<not xml");
    reloaded->loadPluginList(); // a corrupt file still leaves the built-ins
    EXPECT_GE(reloaded->getList().getNumTypes(), 20);
}

TEST(KnownPlugins, EveryBuiltInSavedInASlotReloadsAsTheSameType)
{
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<KnownPlugins> known;
    for (const auto& d : known->getEffectsList())
    {
        EffectsHost chain;
        auto slot = chain.getPluginRef(0);
        slot->loadPlugin(d, true);
        pump();
        if (d.uniqueId == 16) // "Limiter" has no effect: the slot stays empty
        {
            EXPECT_FALSE(slot->isLoaded());
            continue;
        }
        ASSERT_TRUE(slot->isLoaded()) << d.name;
        EXPECT_EQ(chain.getEffect(0)->getUID(), d.uniqueId);

        juce::ValueTree scene("scene");
        chain.saveEffectsChain(scene);
        // The slot stores the description's identifier string, and the second host below has
        // nothing but this tree to find the type by.
        EXPECT_EQ(scene.getChild(0).getChild(0)["pluginName"].toString(), d.createIdentifierString());

        EffectsHost reloaded;
        reloaded.loadEffectsChain(scene);
        pump();
        ASSERT_NE(reloaded.getEffect(0), nullptr);
        EXPECT_EQ(reloaded.getEffect(0)->getUID(), d.uniqueId) << d.name;
    }
}

TEST(KnownPlugins, AnOldBuiltInIdentifierFallsBackToItsTypeNumber)
{
    const TemporaryMakerFolders folders;
    // Name and middle field need not match a current type: the 5 after the last dash decides. The
    // fallback needs both the "custom" format and a number in use, hence the two nulls below.
    auto found = KnownPlugins::findType("custom-MultiBand EQ-1a2b3c4d-5");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->uniqueId, 5);
    EXPECT_EQ(KnownPlugins::findType("VST3-Missing-1-2"), nullptr);
    EXPECT_EQ(KnownPlugins::findType("custom-Unknown-1-63"), nullptr);
}
