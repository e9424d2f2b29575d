/*
 * Renders the rack's components off screen at fixed sizes and hands each picture to ReviewImages
 * under its own name. Every section follows the same path: a palette root gets the component as
 * its child, the component is sized, and the root is drawn into an image. Each chain is declared
 * outside the scope that holds its UI, so the UI is destroyed before the chain it was given. The
 * only checks are that the effect loaded and that the three rack pictures exist on disk.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/rack/CollapsingRowUI.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/rack/EffectsRack.h"
#include "ui/rack/RackTestChains.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// The palette's root, as the editor frame is for the screens.
struct PaletteRoot : ColorShiftingComponent
{
    PaletteRoot() { copyPalette(StyleSheet::buildPalette(StyleSheet::defaultBaseColour())); }
    void paint(juce::Graphics& g) override { g.fillAll(findColour(StyleSheet::backgroundColorId)); }
};

// The component must already be a child of root, because it is root that gets drawn. Root is
// fitted around it with 10 pixels on each side, so a 400 by 90 rack gives a 420 by 110 image.
juce::Image snapshot(juce::Component& root, juce::Component& shown)
{
    root.setSize(shown.getWidth() + 20, shown.getHeight() + 20);
    shown.setTopLeftPosition(10, 10);
    return root.createComponentSnapshot(root.getLocalBounds(), true, 1.0f);
}
} // namespace

// For a person to look at, not compared: the rack (one effect loaded, three slots empty) in its three
// layouts, the controls container as a list and showing a control, a two-slot row expanded and collapsed.
TEST(RackReviewImages, WritesTheRackTheContainerAndTheRow)
{
    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    StyleSheet::installAsDefault();
    juce::SharedResourcePointer<MySharedData> shared;

    EffectsHost chain;
    {
        PaletteRoot root;
        EffectsRack rack(&chain);
        root.addAndMakeVisible(rack);
        EffectSelector& selector = rack.getPanel(0)->getSelector();
        juce::PopupMenu menu = selector.buildMenu();
        // The iterator also walks sub-menus. The item is found by its text and its ID passed
        // straight to the callback, so no menu has to open.
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (it.getItem().text == "Gain")
                EffectSelector::menuCallback(it.getItem().itemID, chain.getPluginRef(0).get());
        // Waits about half a second at most (50 rounds of 10 ms) and stops as soon as the slot
        // reports a loaded plug-in.
        for (int i = 0; i < 50 && ! chain.getPluginRef(0)->isLoaded(); ++i)
            pump(10);
        EXPECT_TRUE(chain.getPluginRef(0)->isLoaded());

        struct Layout
        {
            const char* name;
            int w, h;
        };
        for (auto l :
             { Layout { "rack-mini", 400, 90 }, Layout { "rack-sliders", 400, 200 }, Layout { "rack-xy", 600, 200 } })
        {
            rack.setSize(l.w, l.h);
            rack.refreshUI();
            pump();
            EXPECT_TRUE(ReviewImages::write(snapshot(root, rack), l.name).existsAsFile()) << l.name;
        }
    }

    DeckChain deck;
    {
        PaletteRoot root;
        ControlsContainer container(deck.chain);
        root.addAndMakeVisible(container);
        ReviewImages::write(snapshot(root, container), "controls-container-list");
        container.setControlToView(juce::String("Loop Roll"));
        ReviewImages::write(snapshot(root, container), "controls-container-control");
    }

    EffectsHost twoSlots;
    // The returned reference is dropped: the call matters only for what it does to the chain
    // before the row is built on it.
    twoSlots.getPluginRef(1);
    {
        PaletteRoot root;
        CollapsingRowUI row(&twoSlots);
        root.addAndMakeVisible(row);
        row.setSize(10, 150);
        // The first item is 60 pixels wide in both pictures; only those from index 1 on go from
        // 200 down to 20.
        for (int i = 0; i < row.getItems().size(); ++i)
            row.getItems()[i]->setSize(i == 0 ? 60 : 200, 150);
        ReviewImages::write(snapshot(root, row), "collapsing-row-expanded");
        for (int i = 1; i < row.getItems().size(); ++i)
            row.getItems()[i]->setSize(20, 150);
        ReviewImages::write(snapshot(root, row), "collapsing-row-collapsed");
    }
}
