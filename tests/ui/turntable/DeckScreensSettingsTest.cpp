/*
 * Changes two deck settings through their screens, saves them and checks that a second processor
 * loads them. The first processor lives in an inner block and is destroyed before the second is
 * made, so the values can only travel through the stored settings. In between, the saved tree is
 * read directly, which separates a failure to save from a failure to load.
 */
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/platter/TurntableMidiAdaptor.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/turntable/MidiControlUI.h"
#include "ui/turntable/VinylSetupLayout.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Makes the settings tree callable from the test.
struct SettingsOfProcessor : VantorelProcessor
{
    using VantorelProcessor::getSettingsTree;
};

// A missing child gives an invalid tree, and looking inside that gives another, so an absent node
// shows up as a failed expectation rather than a crash.
juce::ValueTree deckSettings(SettingsOfProcessor& processor)
{
    return processor.getSettingsTree().getChildWithName("ttManager").getChildWithName("turntable0");
}
} // namespace

// What the user chooses on the MIDI and vinyl screens of the plug-in's deck is kept in the processor's
// settings, and a processor made later starts with it.
TEST(DeckScreensSettings, ChoicesOnTheScreensComeBackInANewProcessor)
{
    TemporaryMakerFolders folders;
    const juce::SharedResourcePointer<MySharedData> shared; // the settings outlive each processor
    {
        SettingsOfProcessor processor;
        processor.loadSettings();
        auto* deck = processor.getDeck();
        ASSERT_NE(deck, nullptr);
        ASSERT_TRUE(deck->getVinylAdaptor().isUsingNoiseFilter());

        deck->getMidiAdaptor().platterMode = TurntableMidiAdaptor::genericPosition; // not the default
        MidiControlUI screen(deck);
        auto& picker = screen.getPanel(0)->mapPicker;
        // The entry is found by its text, so the test does not depend on item ids. The synchronous
        // notification makes the change take effect before the mode is read below.
        for (int i = 0; i < picker.getNumItems(); ++i)
            if (picker.getItemText(i) == "Generic Velocity")
                picker.setSelectedId(picker.getItemId(i), juce::sendNotificationSync);
        EXPECT_EQ(deck->getMidiAdaptor().platterMode.load(), 2);

        std::unique_ptr<juce::Component> panel(deck->getVinylAdaptor().createControlPanel());
        auto* vinyl = dynamic_cast<VinylSetupLayout*>(panel.get());
        ASSERT_NE(vinyl, nullptr);
        vinyl->noiseFilterButton.triggerClick();
        // triggerClick only posts a message, so the loop has to run before the filter's state can
        // change.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        EXPECT_FALSE(deck->getVinylAdaptor().isUsingNoiseFilter());

        processor.saveSettings();
        const auto node = deckSettings(processor);
        EXPECT_EQ((int) node.getChildWithName("TT_MIDIAdaptor")["midiTouchMode"], 2);
        // A missing property would also convert to false, so its presence is asserted before its
        // value is read.
        ASSERT_TRUE(node.getChildWithName("VinylAdaptor").hasProperty("useNoiseF"));
        EXPECT_FALSE((bool) node.getChildWithName("VinylAdaptor")["useNoiseF"]);
    }

    SettingsOfProcessor later;
    later.loadSettings();
    EXPECT_EQ(later.getDeck()->getMidiAdaptor().platterMode.load(), 2);
    EXPECT_FALSE(later.getDeck()->getVinylAdaptor().isUsingNoiseFilter());
}
