/*
 * Checks how a reference to a chain reacts to being locked and to losing its chain, and how a
 * chain offers its parameters in a menu and carries MIDI mappings through a tree into a second
 * chain. Change notices are delivered by the message loop, so it runs before they are counted.
 */
#include <gtest/gtest.h>

#include "framework/fx/EffectsReferencer.h"
#include "support/TemporaryMakerFolders.h"

namespace
{
struct Counter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST(EffectsReferencer, LockedKeepsItsChainAndSendsNothing)
{
    EffectsHost a, b;
    a.setDisplayName("A");
    EffectsReferencer ref(&a);
    EXPECT_EQ(ref.getEffectHostName(), "A");
    EXPECT_EQ(ref.getNameValue().toString(), "dynamic item");
    Counter counter;
    ref.addChangeListener(&counter);

    ref.setLocked(true);
    ref.setEffectsHost(&b);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(ref.getEffectsHost(), &a);
    EXPECT_EQ(counter.count, 0);

    ref.setLocked(false);
    // Once unlocked, even null is taken: the name becomes "none" and the listener is told.
    ref.setEffectsHost(nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(ref.getEffectHostName(), "none");
    EXPECT_GE(counter.count, 1);
    ref.removeChangeListener(&counter);
}

TEST(EffectsHost, MenuTicksTheCurrentParameterAndMapsRoundTrip)
{
    const TemporaryMakerFolders folders;
    EffectsHost chain;
    chain.getPluginRef(1);
    auto menu = chain.getEffectsAsMenu(2051);
    bool ticked = false;
    // The second argument makes the iterator enter submenus too, where the parameter's item may
    // sit.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID == 2051)
            ticked = it.getItem().isTicked;
    EXPECT_TRUE(ticked);

    juce::MidiMessage cc = juce::MidiMessage::controllerEvent(1, 20, 64);
    MidiMessageParsed parsed(cc, nullptr);
    juce::ValueTree tree("map");
    chain.loadMap(tree); // learning writes into the nodes of the map loaded last
    chain.getEnableParam().mapMidiCommand(parsed);
    chain.getPluginRef(1)->getMidiParam(3)->mapMidiCommand(parsed);
    chain.saveMap(tree);
    EXPECT_EQ((int) tree["numOfEffects"], 2);

    // A new chain starts with one slot, so the second slot and both mappings can only come from
    // the tree.
    EffectsHost other;
    other.loadMap(tree);
    EXPECT_EQ(other.getNumSlots(), 2);
    EXPECT_TRUE(other.getEnableParam().isMappedToMidi());
    EXPECT_TRUE(other.getPluginRef(1)->getMidiParam(3)->isMappedToMidi());
}
