/*
 * Exercises the effects rack and its parts: panels, selectors and the XY pad are built on a fresh
 * chain or on plain parameters, then their bounds, pointers and painted pixels are compared with
 * exact values. Slots are filled through a menu id or a dropped identifier, and because loading
 * finishes later, the tests run the message loop until the slot reports that it is loaded. Most
 * tests hold a RefreshReadiness::ScopedForce so that refreshes go through at once; the vertical
 * blank test leaves it out, since that gate is its subject. The sort order and the vertical blank
 * flag are shared between tests, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include "framework/fx/EffectsHost.h"
#include "framework/shared/MySharedData.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/rack/EffectsRack.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <memory>

namespace
{
using R = juce::Rectangle<int>;

// Runs the message loop for the given milliseconds, so that callbacks posted by earlier calls are
// delivered before the next check.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// The id under which a slot menu offers a known effect.
int menuIdOf(const juce::PopupMenu& menu, const juce::String& name)
{
    // The second argument makes the iterator enter submenus, so a nested entry is found too. If a
    // name occurs twice, the first one wins.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == name)
            return it.getItem().itemID;
    // Zero can mean "not found" because JUCE keeps it for a dismissed menu and gives it to no
    // selectable item.
    return 0;
}

// The pointer leads into the menu's own items, so the caller must keep the menu alive while using
// it.
const juce::PopupMenu::Item* findItem(const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == name)
            return &it.getItem();
    return nullptr;
}

// Restores the process-wide sort order after a test.
struct SortOrderGuard
{
    // Runs even when a failed ASSERT leaves the test early, so the next test starts with the old
    // order.
    ~SortOrderGuard() { PluginReferencer::setSortBy(saved); }
    juce::KnownPluginList::SortMethod saved = PluginReferencer::getSortBy();
};

// Loads a known built-in by its menu name into a slot and waits for it.
bool loadByName(PluginReferencer& slot, EffectSelector& selector, const juce::String& name)
{
    // An unknown name stops here: passing id 0 on would load nothing and the loop below would wait
    // in vain.
    const int id = menuIdOf(selector.buildMenu(), name);
    if (id == 0)
        return false;
    EffectSelector::menuCallback(id, &slot);
    // Loading ends on the message loop, so this waits up to 50 rounds of 10 ms, about half a
    // second, and leaves as soon as the slot is loaded.
    for (int i = 0; i < 50 && ! slot.isLoaded(); ++i)
        pump(10);
    return slot.isLoaded();
}
} // namespace

TEST(EffectsRack, KeepsFourPanelsOnTheChainsSlotsAtTheirPositions)
{
    const RefreshReadiness::ScopedForce ready;
    EffectsHost chain;
    ASSERT_EQ(chain.getNumSlots(), 1);
    // Building the rack is what grows the chain from one slot to four, one for each panel.
    EffectsRack rack(&chain);
    EXPECT_EQ(chain.getNumSlots(), 4);
    ASSERT_EQ(rack.getNumPanels(), 4);
    EXPECT_EQ(rack.getName(), "Effects Rack");
    EXPECT_EQ(rack.getComponentID(), "EffectsRack");
    EXPECT_EQ(rack.getBounds(), R(0, 0, 400, 200));

    // One pixel more than the starting width makes the rack lay itself out again with a width that
    // four does not divide: 401 / 4 gives 100, so the panels start at 0, 100, 200 and 300 and the
    // last column stays free.
    rack.setSize(401, 200);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rack.getPanel(i)->getBounds(), R(100 * i, 0, 100, 200)) << i;

    // Taken before the swap, so the checks have the old order to compare with: the reference from
    // slot 0 must turn up in panel 1 and the other way round.
    auto first = chain.getPluginRef(0), second = chain.getPluginRef(1);
    chain.swapEffects(0, 1);
    pump();
    EXPECT_EQ(rack.getPanel(0)->getPluginReferencer(), second.get());
    EXPECT_EQ(rack.getPanel(1)->getPluginReferencer(), first.get());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rack.getPanel(i)->getPluginReferencer(), chain.getPluginRef(i).get()) << i;
}

TEST(EffectsRack, RefreshWaitsForTheFirstVerticalBlank)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    juce::SharedResourcePointer<MySharedData> shared;
    // Clears the flag and keeps its old value in one step; the last line of the test writes that
    // value back.
    const bool seen = shared->vBlankSeen.exchange(false);

    EffectsHost chain;
    EffectsRack rack(&chain);
    rack.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    rack.setVisible(true);
    auto first = chain.getPluginRef(0);
    chain.swapEffects(0, 1);
    // With the flag down, neither the swap nor this direct call may move panel 0 off the slot it
    // was built on.
    rack.refreshUI();
    pump();
    EXPECT_EQ(rack.getPanel(0)->getPluginReferencer(), first.get()) << "no vertical blank yet";

    shared->vBlankSeen = true;
    // The flag alone is not enough: JUCE's millisecond counter must also have passed startupMs.
    // Before that, this half is left out instead of failing.
    if (juce::Time::getMillisecondCounter() > RefreshReadiness::startupMs)
    {
        rack.refreshUI();
        EXPECT_EQ(rack.getPanel(0)->getPluginReferencer(), chain.getPluginRef(0).get());
    }
    shared->vBlankSeen = seen;
}

TEST(EffectPanel, TakesItsViewFromItsShape)
{
    const RefreshReadiness::ScopedForce ready;
    EffectsHost chain;
    EffectPanel panel(chain.getPluginRef(0));

    // Its construction size: the slider view.
    EXPECT_EQ(panel.getView(), EffectPanel::View::sliders);
    EXPECT_EQ(panel.getSelector().getBounds(), R(2, 4, 46, 15));
    EXPECT_EQ(panel.getEnableButton().getBounds(), R(4, 21, 14, 11));
    EXPECT_EQ(panel.getBrowseButton().getBounds(), R(18, 21, 14, 11));
    EXPECT_EQ(panel.getViewButton().getBounds(), R(32, 21, 14, 11));
    ASSERT_EQ(panel.getNumSliders(), 3);
    // The steps are 54 and 55 pixels, so the positions are listed and not computed from a single
    // spacing.
    const int smallY[] = { 36, 90, 145 };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(panel.getSlider(i)->getBounds(), R(8, smallY[i], 34, 50)) << i;

    // The rack's default panel sits on the edge between the views and takes the sliders.
    panel.setSize(100, 200);
    EXPECT_EQ(panel.getView(), EffectPanel::View::sliders);
    const int rackY[] = { 49, 99, 149 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(panel.getSlider(i)->getY(), rackY[i]) << i;
        EXPECT_EQ(panel.getSlider(i)->getWidth(), 84) << i;
    }

    panel.setSize(150, 200);
    EXPECT_EQ(panel.getView(), EffectPanel::View::xy);
    // The first slider lies under the pad with the pad's x and width, the second stands to its
    // left with the pad's y and height, so each runs along one axis. The third has no axis and is
    // hidden.
    EXPECT_EQ(panel.getPad().getBounds(), R(19, 22, 127, 159));
    EXPECT_EQ(panel.getSlider(0)->getBounds(), R(19, 185, 127, 15));
    EXPECT_EQ(panel.getSlider(1)->getBounds(), R(0, 22, 15, 159));
    EXPECT_FALSE(panel.getSlider(2)->isVisible());

    // A height of 99 gives the mini view whatever the width: the selector spans the width less 2
    // pixels on each side, and the enable button goes.
    for (const int width : { 30, 99, 300, 1000 })
    {
        panel.setSize(width, 99);
        EXPECT_EQ(panel.getView(), EffectPanel::View::mini) << width;
        EXPECT_EQ(panel.getSelector().getBounds(), R(2, 0, width - 4, 15));
        EXPECT_FALSE(panel.getEnableButton().isVisible());
    }

    struct Case
    {
        int w, h;
        EffectPanel::View view;
    };
    // At height 200 the pad shows for widths above half the height and below one and a half times
    // it: 101 and 299 are just inside, 301 just outside. A height of 100 is no longer mini, and 40
    // is under half of it, so the sliders show.
    for (auto c : { Case { 301, 200, EffectPanel::View::sliders }, Case { 299, 200, EffectPanel::View::xy },
                    Case { 101, 200, EffectPanel::View::xy }, Case { 40, 100, EffectPanel::View::sliders } })
        EXPECT_EQ(EffectPanel::viewFor(c.w, c.h, true), c.view) << c.w << " x " << c.h;
    // The same size gives the pad when the last argument is true; false overrides the shape.
    EXPECT_EQ(EffectPanel::viewFor(150, 200, false), EffectPanel::View::none);
}

TEST(EffectPanel, AnEmptySlotShowsDisabledControlsAndTheRackFramePaints)
{
    const RefreshReadiness::ScopedForce ready;
    StyleSheet::installAsDefault();
    EffectsHost chain;
    EffectPanel panel(chain.getPluginRef(0));
    panel.setSize(100, 200);
    panel.refreshUI();

    EXPECT_EQ(panel.getSelector().getShownText(), "Effect");
    for (int i = 0; i < panel.getNumSliders(); ++i)
    {
        EXPECT_EQ(panel.getSlider(i)->getName(), "-") << i;
        EXPECT_FALSE(panel.getSlider(i)->isEnabled()) << i;
    }
    EXPECT_FALSE(panel.getEnableButton().isEnabled());
    EXPECT_FALSE(panel.getViewButton().isEnabled());
    EXPECT_FALSE(panel.getBrowseButton().isEnabled());

    juce::Component parent;
    parent.setColour(StyleSheet::panelColorId, juce::Colours::darkred);
    parent.addAndMakeVisible(panel);
    // The image starts out transparent and paint() leaves out the child components, so a pixel's
    // alpha tells whether the panel's own frame reached it.
    juce::Image image(juce::Image::ARGB, 100, 200, true);
    {
        juce::Graphics g(image);
        panel.paint(g);
    }
    EXPECT_GT(image.getPixelAt(50, 190).getAlpha(), 0) << "the frame fills the panel";
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "outside the rounded corner";
    parent.removeChildComponent(&panel);
}

TEST(EffectSelector, TheMenuSortsLoadsAndIgnoresTheRest)
{
    const TemporaryMakerFolders folders;
    const SortOrderGuard guard;
    EffectsHost chain;
    auto slot = chain.getPluginRef(0);
    EffectSelector selector(slot.get());
    EffectSelector other(chain.getPluginRef(1).get());

    // Menu ids for sorting are 1000 plus the sort method, so 1005 selects method 5.
    EffectSelector::menuCallback(1005, slot.get());
    EXPECT_EQ((int) PluginReferencer::getSortBy(), 5);
    // The order is static, so a choice made through one slot must be ticked in the menu of the
    // other selector as well.
    for (auto* s : { &selector, &other })
    {
        const auto menu = s->buildMenu();
        auto* folder = findItem(menu, "Folder");
        ASSERT_NE(folder, nullptr);
        EXPECT_TRUE(folder->isTicked);
        EXPECT_FALSE(findItem(menu, "Manufacturer")->isTicked);
    }
    for (const int order : { 1001, 1002, 1003 })
    {
        EffectSelector::menuCallback(order, slot.get());
        EXPECT_EQ((int) PluginReferencer::getSortBy(), order - 1000);
    }

    // Neither a dismissed menu (0) nor id 204 may load anything or disturb the order, which the
    // loop above left at 3.
    for (const int nothing : { 0, 204 })
        EffectSelector::menuCallback(nothing, slot.get());
    pump();
    EXPECT_EQ((int) PluginReferencer::getSortBy(), 3);
    EXPECT_FALSE(slot->isLoaded());

    ASSERT_TRUE(loadByName(*slot, selector, "Gain"));
    auto* instance = slot->getEffect()->getInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getPluginDescription().uniqueId, 43);
    EXPECT_EQ(selector.getShownText(), "Gain");
}

TEST(EffectPanel, AcceptsOnlyKnownPluginsDropped)
{
    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    StyleSheet::installAsDefault();
    juce::SharedResourcePointer<MySharedData> shared;
    EffectsHost chain;
    auto slot = chain.getPluginRef(0);
    EffectPanel panel(slot);
    juce::Component parent;
    parent.setColour(StyleSheet::accentColorId, juce::Colours::orange);
    parent.addAndMakeVisible(panel);
    panel.setSize(100, 200);

    juce::Component source;
    // A string that is no plugin identifier must be refused while it is still being dragged.
    const juce::DragAndDropTarget::SourceDetails hello { "hello", &source, {} };
    EXPECT_FALSE(panel.isInterestedInDragSource(hello));

    // The drag carries the identifier string, so it is looked up from the known list by the unique
    // id, the same 43 that the loaded instance must report at the end.
    juce::String gainId;
    for (const auto& d : shared->getEffectsList())
        if (d.uniqueId == 43)
            gainId = d.createIdentifierString();
    ASSERT_TRUE(gainId.isNotEmpty());
    const juce::DragAndDropTarget::SourceDetails gain { gainId, &source, {} };
    ASSERT_TRUE(panel.isInterestedInDragSource(gain));

    // Paints the panel afresh and reads one pixel near the left edge at half height, where the
    // drag highlight shows.
    auto outlineAt = [&panel] {
        juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g(image);
        panel.paint(g);
        return image.getPixelAt(1, panel.getHeight() / 2);
    };
    const auto before = outlineAt();
    panel.itemDragEnter(gain);
    const auto hovered = outlineAt();
    EXPECT_NE(hovered, before);
    EXPECT_GT(hovered.getRed(), hovered.getBlue()) << "the accent colour";

    // The drop must take the highlight away at once, before the load it starts has finished.
    panel.itemDropped(gain);
    EXPECT_EQ(outlineAt(), before);
    for (int i = 0; i < 50 && ! slot->isLoaded(); ++i)
        pump(10);
    ASSERT_TRUE(slot->isLoaded());
    EXPECT_EQ(slot->getEffect()->getInstance()->getPluginDescription().uniqueId, 43);
    parent.removeChildComponent(&panel);
}

TEST(XY_EffectPad, ThePointAndItsHueFollowTheTwoValues)
{
    const RefreshReadiness::ScopedForce ready;
    // Both ranges run from 0 to 1, so a parameter's value is also its share of the pad's width or
    // height.
    MidiParam x("x", { 0.0f, 1.0f }), y("y", { 0.0f, 1.0f });
    x.setParamValue(0.5f);
    y.setParamValue(0.5f);
    juce::Component parent;
    parent.setColour(StyleSheet::accentColorId, juce::Colour::fromHSV(0.1f, 0.8f, 0.9f, 1.0f));
    parent.setColour(StyleSheet::deepBackgroundColorId, juce::Colours::black);
    XY_EffectPad pad;
    parent.addAndMakeVisible(pad);
    pad.linkXY(&x, &y);
    pad.setSize(100, 100);

    // The y axis points up: a value of 1 lands on pixel row 0, so (0, 1) is the top left corner.
    EXPECT_EQ(XY_EffectPad::pointFor(0.5f, 0.5f, 100, 100), juce::Point<float>(50.0f, 50.0f));
    EXPECT_EQ(XY_EffectPad::pointFor(0.0f, 1.0f, 100, 100), juce::Point<float>(0.0f, 0.0f));
    const auto accent = juce::Colour::fromHSV(0.1f, 0.8f, 0.9f, 1.0f);
    // At the middle of both axes the accent's hue of 0.1 moves by 0.45 to 0.55; the drawn image
    // must show the same hue at its centre.
    EXPECT_NEAR(XY_EffectPad::colourFor(accent, 0.5f, 0.5f).getHue(), 0.55f, 0.01f);

    pad.refreshGraph();
    const auto& image = pad.getDrawingImage();
    const auto centre = image.getPixelAt(50, 50);
    EXPECT_NEAR(centre.getHue(), 0.55f, 0.01f);
    // The background is black, so the point must be brighter than a spot near the corner.
    EXPECT_GT(centre.getBrightness(), image.getPixelAt(5, 5).getBrightness());
    parent.removeChildComponent(&pad);
}
