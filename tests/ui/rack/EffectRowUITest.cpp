/*
 * Checks the row that shows one slot of an effects chain: its knob grid or the plug-in's own
 * panel, its buttons and meter at different widths, and what the buttons and the delete key do.
 * SlotRow builds a chain, fills slot 0 and takes the row made for that slot. Button clicks and
 * plug-in removals take effect through the message loop, so the tests call pump() between such an
 * action and its check. The number of rows with panels is shared by all rows and is compared with
 * fixed values, so a row with a panel must not outlive its test.
 */
#include <gtest/gtest.h>

#include "framework/fx/EffectsHost.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/editor/Screen.h"
#include "ui/plugins/PluginWindow.h"
#include "ui/rack/EffectRowUI.h"
#include "ui/rack/EffectSelector.h"
#include "ui/rack/RowTestInstances.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/SettingsWindow.h"

#include <memory>

namespace
{
using R = juce::Rectangle<int>;

// Lets posted button clicks and requested plug-in removals happen; before it, the checks would
// still see the old state.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

// A chain whose slot 0 holds the instance (none for null), and that slot's row at a size (as the row sized
// itself for a zero width).
struct SlotRow
{
    explicit SlotRow(juce::AudioPluginInstance* instance, int w = 300, int h = 200)
    {
        if (instance != nullptr)
            chain.getEffect(0)->setPlugin(instance);
        // The slot makes a new row on each call and leaves it to the caller, so it goes straight
        // into the unique_ptr.
        row.reset(dynamic_cast<EffectRowUI*>(chain.getPluginRef(0)->getEffectRowItem()));
        // With a zero width the height is ignored too, and the row keeps the size it took from the
        // plug-in's panel.
        if (w > 0)
            row->setBounds(0, 0, w, h);
        row->refreshUI();
    }
    PluginReferencer& slot() { return *chain.getPluginRef(0); }

    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    EffectsHost chain;
    // Declared last so that it is destroyed first: the row refers to a slot of the chain.
    std::unique_ptr<EffectRowUI> row;
};

// Hidden knobs stay in the row's list, so its length says nothing about the grid. The order of the
// list is kept, which lets the tests compare positions by index.
std::vector<R> shownKnobs(const EffectRowUI& row)
{
    std::vector<R> shown;
    for (auto* knob : row.getKnobs())
        if (knob->isVisible())
            shown.push_back(knob->getBounds());
    return shown;
}
} // namespace

TEST(EffectRowUI, AHostedPluginGetsAKnobGridSizedByTheRow)
{
    {
        SlotRow r(new ParamsInstance(9));
        // Columns are 75 apart (25, 100, 175) and rows 85 (35, 120). Six of the nine parameters
        // fit into 300 by 200; the others get no visible knob.
        EXPECT_EQ(shownKnobs(*r.row), (std::vector<R> { { 25, 35, 70, 60 },
                                                        { 100, 35, 70, 60 },
                                                        { 175, 35, 70, 60 },
                                                        { 25, 120, 70, 60 },
                                                        { 100, 120, 70, 60 },
                                                        { 175, 120, 70, 60 } }));
        EXPECT_EQ(r.row->getKnobs()[0]->getName(), "Parameter "); // cut to ten characters
        // Knob and parameter share their index, across the grid's rows too.
        EXPECT_EQ(r.row->getKnobs()[0]->getMidiParam(), r.chain.getEffect(0)->getMidiParam(0));
        EXPECT_EQ(r.row->getKnobs()[5]->getMidiParam(), r.chain.getEffect(0)->getMidiParam(5));
        EXPECT_EQ(r.row->getName(), "Params");
        EXPECT_EQ(r.row->getComponentID(), "Effect0");

        r.row->setSize(300, 50); // a cell under a pixel: no grid, and no division by it
        EXPECT_TRUE(shownKnobs(*r.row).empty());
    }
    {
        SlotRow r(new ParamsInstance(20), 700, 200);
        const auto shown = shownKnobs(*r.row);
        // Twenty parameters, but this size shows only sixteen.
        ASSERT_EQ(shown.size(), 16u);
        EXPECT_EQ(shown[3].getX(), 250);
        // The fifth column would start at 25 + 4 x 75 = 325 and is moved on by another 5.
        EXPECT_EQ(shown[4].getX(), 330); // every fourth column a little further on
    }
    {
        // A plug-in without parameters has no knobs to show, and here its row shows no meter, load
        // button or view button either.
        SlotRow r(new ParamsInstance(0));
        EXPECT_TRUE(shownKnobs(*r.row).empty());
        for (juce::Component* c : { static_cast<juce::Component*>(&r.row->getMeter()),
                                    static_cast<juce::Component*>(&r.row->getLoadButton()),
                                    static_cast<juce::Component*>(&r.row->getViewButton()) })
            EXPECT_FALSE(c->isVisible()) << c->getName();
    }
}

TEST(EffectRowUI, ABuiltInShowsItsOwnPanelSizedToTheRow)
{
    // The count of living panels covers the whole process, so the checks compare with its value at
    // the start.
    const int before = CountedNativePanel::alive();
    {
        SlotRow r(new CustomBuiltIn(300, 180), 0);
        auto* panel = r.row->getEffectPanel();
        ASSERT_NE(panel, nullptr);
        // The row takes the panel's 300 by 180 and adds 20 each way.
        EXPECT_EQ(r.row->getBounds(), R(0, 0, 320, 200));
        EXPECT_EQ(r.row->getExpandedWidth(), 320);
        // The layout then gives the panel what the row leaves it: 320 - 40 = 280 wide and 200 - 30
        // = 170 high.
        EXPECT_EQ(panel->getBounds(), R(20, 22, 280, 170));
        // The limits come from the panel's own size, not the row's: 0.7 and 2 times 300 give 210
        // and 600, and 0.7 and 2 times 180 give 126 and 360.
        auto& limits = r.row->getConstrainer();
        EXPECT_EQ(limits.getMinimumWidth(), 210);
        EXPECT_EQ(limits.getMaximumWidth(), 600);
        EXPECT_EQ(limits.getMinimumHeight(), 126);
        EXPECT_EQ(limits.getMaximumHeight(), 360);
        EXPECT_TRUE(shownKnobs(*r.row).empty());
        EXPECT_EQ(EffectRowUI::getNumRowsWithPanels(), 1);

        // Unloading takes the panel with it, before the instance goes.
        r.slot().removePlugin();
        pump();
        EXPECT_FALSE(r.slot().isLoaded());
        EXPECT_EQ(r.row->getEffectPanel(), nullptr);
        EXPECT_EQ(CountedNativePanel::alive(), before);
        EXPECT_EQ(EffectRowUI::getNumRowsWithPanels(), 0);

        // A replacement does the same: the new built-in makes a panel of its own.
        r.chain.getEffect(0)->setPlugin(new CustomBuiltIn(200, 100));
        r.row->refreshUI();
        r.chain.getEffect(0)->setPlugin(new CustomBuiltIn(260, 100));
        // Checked before any refresh or message: the old panel goes during setPlugin() itself, and
        // the new one comes with the refresh.
        EXPECT_EQ(CountedNativePanel::alive(), before);
        r.row->refreshUI();
        ASSERT_NE(r.row->getEffectPanel(), nullptr);
        // The new panel's 260 plus 20.
        EXPECT_EQ(r.row->getWidth(), 280);
    }
    EXPECT_EQ(CountedNativePanel::alive(), before);
    EXPECT_EQ(EffectRowUI::getNumRowsWithPanels(), 0);

    SlotRow wide(new CustomBuiltIn(500, 180), 0);
    // 500 + 20 would be 520, but a row sizes itself to no more than 450 here.
    EXPECT_EQ(wide.row->getWidth(), 450);

    // A built-in without a panel of its own lays out as a hosted plug-in, and joins no list.
    SlotRow bare(new CustomBuiltIn(0, 0, 3));
    EXPECT_EQ(bare.row->getEffectPanel(), nullptr);
    EXPECT_EQ(shownKnobs(*bare.row).size(), 3u);
    EXPECT_EQ(EffectRowUI::getNumRowsWithPanels(), 1); // only the wide one
}

TEST(EffectRowUI, ClearingTheRowsOfAnInstanceUnloadsOnlyItsSlots)
{
    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    EffectsHost chainA, chainB;
    auto* a = new CustomBuiltIn(100, 80);
    chainA.getEffect(0)->setPlugin(a);
    chainB.getEffect(0)->setPlugin(new CustomBuiltIn(100, 80));
    // Two rows on the same slot, as each call makes another one, and a third on a different chain.
    std::unique_ptr<EffectRowUI> onA1(dynamic_cast<EffectRowUI*>(chainA.getPluginRef(0)->getEffectRowItem())),
        onA2(dynamic_cast<EffectRowUI*>(chainA.getPluginRef(0)->getEffectRowItem())),
        onB(dynamic_cast<EffectRowUI*>(chainB.getPluginRef(0)->getEffectRowItem()));
    for (auto* row : { onA1.get(), onA2.get(), onB.get() })
    {
        row->setBounds(0, 0, 200, 150);
        ASSERT_NE(row->getEffectPanel(), nullptr);
        EXPECT_TRUE(row->getLoadButton().getToggleState());
    }

    // Null matches no row, not even by accident: all three panels stay.
    EffectRowUI::clearEffectRowsFor(nullptr);
    EXPECT_EQ(EffectRowUI::getNumRowsWithPanels(), 3);

    // The panels and the buttons' state go at once, while the plug-in itself stays until messages
    // run. After that the pointer must not be used again.
    EffectRowUI::clearEffectRowsFor(a);
    for (auto* row : { onA1.get(), onA2.get() })
    {
        EXPECT_EQ(row->getEffectPanel(), nullptr);
        EXPECT_FALSE(row->getLoadButton().getToggleState());
    }
    EXPECT_NE(onB->getEffectPanel(), nullptr);
    pump(); // the slots' requests remove the plug-in
    // Both rows of this slot were cleared, and the slot still ends up simply empty.
    EXPECT_FALSE(chainA.getPluginRef(0)->isLoaded());
    EXPECT_TRUE(chainB.getPluginRef(0)->isLoaded());
    EXPECT_EQ(EffectRowUI::getNumRowsWithPanels(), 1);
}

TEST(EffectRowUI, LaysOutItsButtonsAndMeterByWidth)
{
    {
        SlotRow empty(nullptr, 200, 150);
        auto& row = *empty.row;
        // An empty row offers one large button, centred across: (200 - 30) / 2 = 85.
        EXPECT_EQ(row.getLoadButton().getBounds(), R(85, 58, 30, 30));
        EXPECT_TRUE(row.getLoadButton().isVisible());
        EXPECT_FALSE(row.getViewButton().isVisible());
        EXPECT_FALSE(row.getAutomationButton().isVisible());
        EXPECT_FALSE(row.getPresets().isVisible());
    }
    SlotRow loaded(new ParamsInstance(4), 200, 150);
    auto& row = *loaded.row;
    // Once loaded, the small buttons sit at the top right: 183 + 15 leaves 2 px to the edge, and
    // the view button ends at 168 + 15 = 183, where this one starts.
    EXPECT_EQ(row.getLoadButton().getBounds(), R(183, 2, 15, 15));
    EXPECT_EQ(row.getViewButton().getBounds(), R(168, 2, 15, 15));
    // 5 px from the right edge (185 + 10 = 195) and 10 px from the bottom (100 + 40 = 140).
    EXPECT_EQ(row.getMeter().getBounds(), R(185, 100, 10, 40));
    EXPECT_EQ(row.getMeter().getAudioNode(), loaded.chain.getEffect(0));
    EXPECT_TRUE(row.getLoadButton().getToggleState());
    EXPECT_FALSE(row.getAutomationButton().isVisible());
    EXPECT_EQ(row.getMixSlider().getName(), "%");
    EXPECT_EQ(row.getMixSlider().getMidiParam(), &loaded.chain.getEffect(0)->getMixParam());

    // The narrowest width that shows the preset controls; at 140 all three are gone. They stand
    // side by side: 20 + 100 = 120 and 120 + 17 = 137.
    row.setSize(141, 150);
    EXPECT_EQ(row.getPresets().getBounds(), R(20, 3, 100, 17));
    EXPECT_EQ(row.getSaveButton().getBounds(), R(120, 3, 17, 17));
    EXPECT_EQ(row.getBrowseButton().getBounds(), R(137, 3, 17, 17));
    for (juce::Component* c :
         { static_cast<juce::Component*>(&row.getPresets()), static_cast<juce::Component*>(&row.getSaveButton()),
           static_cast<juce::Component*>(&row.getBrowseButton()) })
        EXPECT_TRUE(c->isVisible());

    row.setSize(140, 150);
    for (juce::Component* c :
         { static_cast<juce::Component*>(&row.getPresets()), static_cast<juce::Component*>(&row.getSaveButton()),
           static_cast<juce::Component*>(&row.getBrowseButton()) })
        EXPECT_FALSE(c->isVisible());

    row.setSize(20, 150); // folded: no buttons, the meter stays
    EXPECT_FALSE(row.getLoadButton().isVisible());
    EXPECT_FALSE(row.getViewButton().isVisible());
    EXPECT_TRUE(shownKnobs(row).empty());
    EXPECT_TRUE(row.getMeter().isVisible());
}

TEST(EffectRowUI, TheButtonsUnloadOpenTheMenuTheWindowAndThePresetScreens)
{
    {
        SlotRow r(new ParamsInstance(4), 200, 150);
        r.row->getViewButton().triggerClick();
        // Both clicks are still waiting when the loop starts, and together they must leave just
        // one window open.
        r.row->getViewButton().triggerClick();
        pump();
        EXPECT_EQ(PluginWindow::getNumOpenWindows(), 1);
        PluginWindow::closeAllCurrentlyOpenWindows();

        // Another maker's plug-in has no preset screens.
        r.row->getSaveButton().triggerClick();
        r.row->getBrowseButton().triggerClick();
        pump();
        EXPECT_EQ(Screen::getNumOpen(), 0);

        const int width = r.row->getWidth();
        r.row->getAutomationButton().triggerClick();
        pump();
        // The first click widens the row from 200 to 450, the second takes it back. A triggered
        // click is posted to the button and does not need it to be visible.
        EXPECT_EQ(r.row->getWidth(), width + 250);
        r.row->getAutomationButton().triggerClick();
        pump();
        EXPECT_EQ(r.row->getWidth(), width);

        r.row->getLoadButton().triggerClick();
        pump();
        EXPECT_FALSE(r.slot().isLoaded());
        EXPECT_FALSE(r.row->getLoadButton().getToggleState());

        // Empty, the same button offers the effect selector's menu in the shared sort order.
        PluginReferencer::setSortBy(juce::KnownPluginList::sortAlphabetically);
        juce::SharedResourcePointer<MySharedData> shared;
        // Walks into the submenus as well and joins each text with its ID, so two menus compare
        // equal only if order, names and IDs agree.
        auto texts = [](const juce::PopupMenu& menu) {
            juce::StringArray all;
            for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
                all.add(it.getItem().text + ":" + juce::String(it.getItem().itemID));
            return all;
        };
        EXPECT_EQ(texts(r.row->getEffectMenu()), texts(EffectSelector::buildMenu(*shared)));
        // Two empty menus would be equal too, so one known entry has to be there.
        EXPECT_TRUE(texts(r.row->getEffectMenu()).joinIntoString(",").contains("Gain"));
        PluginReferencer::setSortBy(juce::KnownPluginList::sortByManufacturer);
        r.row->getLoadButton().triggerClick();
        pump();
        // The result is true only if a menu was open, which is how the test knows that the click
        // showed one.
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
        pump();
        // Dismissing the menu chooses nothing, so the slot stays empty.
        EXPECT_FALSE(r.slot().isLoaded());
    }

    SlotRow builtIn(new CustomBuiltIn(100, 80), 200, 150);
    for (auto [button, title] :
         { std::pair<juce::Button*, const char*> { &builtIn.row->getSaveButton(), "Save Preset" },
           { &builtIn.row->getBrowseButton(), "custom Presets" } })
    {
        button->triggerClick();
        pump();
        ASSERT_EQ(Screen::getNumOpen(), 1) << title;
        juce::String shownTitle;
        // Screens are windows on the desktop, so the title is found by going through the desktop's
        // components to the Screen and the SettingsWindow it holds.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* screen = dynamic_cast<Screen*>(juce::Desktop::getInstance().getComponent(i)))
                if (auto* window = dynamic_cast<SettingsWindow*>(screen->getContent()))
                    shownTitle = window->getTitle();
        EXPECT_EQ(shownTitle, title);
        // Closed within the loop, since the next button's check expects exactly one open screen.
        Screen::closeAll();
    }
}

TEST(EffectRowUI, DeleteOnTheFocusedRowUnloadsItAndIsUsedEvenWhenEmpty)
{
    // Without a display the row cannot get the keyboard focus that this test depends on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    for (const bool loaded : { true, false })
    {
        SlotRow r(loaded ? new ParamsInstance(2) : nullptr, 200, 150);
        auto& row = *r.row;
        row.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        row.setVisible(true);
        // Switched on by hand, so that the cleared state at the end is the delete key's doing for
        // an empty slot too.
        row.getLoadButton().setToggleState(true, juce::dontSendNotification);
        const juce::KeyPress del(juce::KeyPress::deleteKey);
        EXPECT_FALSE(row.keyPressed(del, &row)) << "not focused";
        row.grabKeyboardFocus();
        ASSERT_TRUE(row.hasKeyboardFocus(false));
        EXPECT_FALSE(row.keyPressed(juce::KeyPress('a'), &row));
        // The second argument names the component where the key press started; the row acts only
        // on its own, even while it has the focus.
        EXPECT_FALSE(row.keyPressed(del, &row.getMeter())) << "from a child";
        EXPECT_TRUE(row.keyPressed(del, &row));
        pump(); // a loaded slot's removal lands with the next message
        EXPECT_FALSE(r.slot().isLoaded());
        EXPECT_FALSE(row.getLoadButton().getToggleState());
        row.removeFromDesktop();
    }
}
