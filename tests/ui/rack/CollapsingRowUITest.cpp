/*
 * Exercises the row that shows an effects chain as panels side by side: the mix panel, a controls
 * container, then one item per slot, with an add button after the last. The plain tests work on a
 * row without a window and check positions, stored widths, adding slots and a chain that dies
 * first. The TearOff tests put the row in a real desktop window, since dragging a panel out
 * depends on where the window's edges are. Clicks and torn-off windows need the message loop to
 * run before their effect can be checked.
 */
#include <gtest/gtest.h>

#include "framework/fx/FxTestInstances.h"
#include "support/PeerMouse.h"
#include "ui/plugins/PluginWindow.h"
#include "ui/rack/CollapsingRowUI.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/rack/EffectRowUI.h"
#include "ui/rack/EffectsMixUI.h"
#include "ui/rack/RackTestChains.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <memory>

namespace
{
using R = juce::Rectangle<int>;

// A row of a chain with two slots, its panels given distinct widths through the chain's stored layout.
struct TwoSlotRow
{
    // Asking for slot 1 brings the chain to two slots, which gives the row four items. Setting an
    // item's size makes the row lay itself out again; only the width of 60, 120 and so on
    // survives, as the row sets the height of 50 anew.
    TwoSlotRow()
    {
        chain.getPluginRef(1);
        row = std::make_unique<CollapsingRowUI>(&chain);
        row->setSize(10, 200);
        for (int i = 0; i < 4; ++i)
            row->getItems()[i]->setSize(widths[i], 50);
    }

    int right(int i) const { return row->getItems()[i]->getRight(); }

    // Declared before the row, so the row is destroyed first, while its chain still exists.
    EffectsHost chain; // offers no controls: its container keeps any width
    std::unique_ptr<CollapsingRowUI> row;
    // All different, so that a panel that swaps places or falls back to a default width is
    // noticed.
    const int widths[4] = { 60, 120, 300, 310 };
};

// Copies the bounds, so a snapshot taken before a change can be compared with one taken after it.
std::vector<R> boundsOf(const CollapsingRowUI& row)
{
    std::vector<R> all;
    for (auto* item : row.getItems())
        all.push_back(item->getBounds());
    return all;
}
} // namespace

TEST(CollapsingRowUI, LaysTheChainsPanelsSideBySide)
{
    TwoSlotRow r;
    auto& items = r.row->getItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_NE(dynamic_cast<EffectsHost::EffectsMixUI*>(items[0]), nullptr);
    EXPECT_NE(dynamic_cast<ControlsContainer*>(items[1]), nullptr);
    EXPECT_NE(dynamic_cast<EffectRowUI*>(items[2]), nullptr);
    EXPECT_NE(dynamic_cast<EffectRowUI*>(items[3]), nullptr);

    // The first panel is inset by 2 and followed by a gap of 4, the others by a gap of 2: 2 + 60 +
    // 4 = 66, 66 + 120 + 2 = 188, 188 + 300 + 2 = 490. The last ends at 800; the add button has 14
    // px on either side, so 800 + 14 = 814 and 814 + 20 + 14 = 848.
    EXPECT_EQ(items[0]->getBounds(), R(2, 2, 60, 198));
    EXPECT_EQ(items[1]->getBounds(), R(66, 0, 120, 198));
    EXPECT_EQ(items[2]->getBounds(), R(188, 0, 300, 198));
    EXPECT_EQ(items[3]->getBounds(), R(490, 0, 310, 198));
    EXPECT_EQ(r.row->getAddButton().getBounds(), R(814, 90, 20, 20));
    EXPECT_EQ(r.row->getWidth(), 848);
    EXPECT_EQ(r.row->getHeight(), 200);

    // In a narrower parent the panels leave room for the viewport's scroll bar.
    juce::Component viewport;
    viewport.setSize(300, 200);
    viewport.addAndMakeVisible(*r.row);
    r.row->resized();
    // The row is 848 wide in a parent of 300, which costs the panels 8 px of height: 198 becomes
    // 190.
    EXPECT_EQ(items[2]->getHeight(), 190);
    viewport.removeChildComponent(r.row.get());
}

TEST(CollapsingRowUI, AWidenedPanelPushesTheRestAndIsFoundAgainAfterARebuild)
{
    TwoSlotRow r;
    const auto before = boundsOf(*r.row);
    const auto addBefore = r.row->getAddButton().getX();
    // From 120 to 170 is 50 px more, so whatever lies to the right moves by 50 and the mix panel
    // on the left stays put.
    r.row->getItems()[1]->setSize(170, 50);
    const auto after = boundsOf(*r.row);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].getWidth(), 170);
    for (int i : { 2, 3 })
        EXPECT_EQ(after[(size_t) i], before[(size_t) i].translated(50, 0)) << i;
    EXPECT_EQ(r.row->getAddButton().getX(), addBefore + 50);

    // A rebuild takes the widths from the chain's stored state, where the key is the item's
    // position, "width0" to "width3". The 170 must have been saved there when the panel was
    // resized.
    r.row->rebuildRowItems();
    const int expected[] = { 60, 170, 300, 310 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(r.row->getItems()[i]->getWidth(), expected[i]) << i;
        EXPECT_EQ((int) r.chain.getUIState()["width" + juce::String(i)], expected[i]) << i;
    }
}

TEST(CollapsingRowUI, AddAppendsOneSlotAndOneRowItem)
{
    TwoSlotRow r;
    // triggerClick only posts the click, so the loop has to run before the new slot exists.
    r.row->getAddButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    ASSERT_EQ(r.chain.getNumSlots(), 3);
    ASSERT_EQ(r.row->getItems().size(), 5);
    auto* added = dynamic_cast<EffectRowUI*>(r.row->getItems()[4]);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getSlot(), r.chain.getPluginRef(2).get());
    EXPECT_EQ(added->getX(), r.right(3) + 2);
    EXPECT_EQ(r.row->getAddButton().getX(), added->getRight() + 14);

    // A full chain adds no slot, and the row no second item for its last one.
    while (r.chain.getNumSlots() < EffectsHost::maxSlots)
        r.chain.addEffect();
    // The slots above were added to the chain directly; rebuilding first brings the row level with
    // them, so the count taken next is the one a refused click must leave unchanged.
    r.row->rebuildRowItems();
    const int count = r.row->getItems().size();
    r.row->getAddButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(r.row->getItems().size(), count);
}

TEST(CollapsingRowUI, WithTheChainGoneRebuildAndAddDoNothing)
{
    auto chain = std::make_unique<NamedPanelsChain>();
    CollapsingRowUI row(chain.get());
    row.setSize(10, 200);
    // A copy of the item pointers. Finding the same pointers at the end shows that the row neither
    // dropped nor recreated its panels once the chain was gone.
    const auto items = row.getItems();
    chain.reset();
    EXPECT_EQ(row.getEffectsHost(), nullptr);
    row.rebuildRowItems();
    row.getAddButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(row.getItems(), items);
}

namespace
{
// The row in a desktop window at (100, 100), 500 x 250.
class TearOff : public ::testing::Test
{
protected:
    // A skip here leaves out the test body but TearDown still runs, so it has to cope with a row
    // that was never made.
    void SetUp() override
    {
        if (! PeerMouse::hasDisplay())
            GTEST_SKIP() << "no display";
        chain.getPluginRef(1);
        window.setBounds(100, 100, 500, 250);
        row = std::make_unique<CollapsingRowUI>(&chain);
        row->setSize(10, 240);
        window.addAndMakeVisible(*row);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
    }

    // The windows a test opened are closed first and the loop runs once more, all before the row
    // goes. The chain is a member declared ahead of the row and outlives both.
    void TearDown() override
    {
        SettingsWindow::closeAllSettingsWindows();
        PluginWindow::closeAllCurrentlyOpenWindows();
        PeerMouse::pump(20);
        row.reset();
    }

    // A press at (10, 10) of the item and a release that far above it.
    void dragUp(int index, int distance)
    {
        auto* item = row->getItems()[index];
        const juce::Point<float> down(10.0f, 10.0f), up(10.0f, 10.0f - (float) distance);
        row->mouseDown(ToolkitEvents::at(*item, down));
        row->mouseDrag(ToolkitEvents::at(*item, up, ToolkitEvents::with(0), down));
        row->mouseUp(ToolkitEvents::at(*item, up, {}, down));
        PeerMouse::pump(20);
    }

    // Counts by title, so floating windows of another kind do not disturb the result.
    static int controlWindows()
    {
        int n = 0;
        for (auto* w : SettingsWindow::getFloatingWindows())
            n += w->getTitle() == "Control" ? 1 : 0;
        return n;
    }

    NamedPanelsChain chain;
    juce::Component window;
    std::unique_ptr<CollapsingRowUI> row;
};
} // namespace

TEST_F(TearOff, APanelDraggedOutOfTheWindowOpensAFreshOneInAControlWindow)
{
    // The item's top is at y 0 of the window: a release above it is outside the window.
    dragUp(1, 14);
    EXPECT_EQ(controlWindows(), 0) << "14 px is still a click";

    // Releases at y -4 and y -5 are both outside the window, so the distance alone decides: 15 px
    // is the shortest drag that tears a panel off.
    dragUp(1, 15);
    ASSERT_EQ(controlWindows(), 1);
    auto* torn = SettingsWindow::getFloatingWindows().getLast();
    EXPECT_TRUE(torn->isOnDesktop());
    // Dividing by the desktop's global scale leaves the window's own factor, so the result holds
    // on a scaled display too.
    EXPECT_FLOAT_EQ(torn->getScale() / juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);
    auto* fresh = dynamic_cast<ControlsContainer*>(torn->getContent());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, row->getItems()[1]);
    EXPECT_EQ(fresh->getEffectsHost(), &chain);

    // Released inside the window, however far, nothing opens.
    auto* item = row->getItems()[1];
    // From (10, 10) to (200, 100) is a drag of about 210 px, far over the limit of 15, so only the
    // place of the release can hold it back.
    row->mouseUp(ToolkitEvents::at(*item, { 200.0f, 100.0f }, {}, juce::Point<float>(10.0f, 10.0f)));
    EXPECT_EQ(controlWindows(), 1);
}

TEST_F(TearOff, AnEffectRowDraggedOutOpensItsPluginWindowInstead)
{
    // Item 2 of the row belongs to slot 0, after the mix panel and the controls container, so the
    // plugin goes there.
    chain.getEffect(0)->setPlugin(new GainInstance());
    ASSERT_EQ(PluginWindow::getNumOpenWindows(), 0);
    dragUp(2, 12); // outside the window, shorter than a tear-off
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 1);
    EXPECT_EQ(controlWindows(), 0);
}
