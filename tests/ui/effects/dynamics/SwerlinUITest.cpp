/*
 * Builds the filter effect's panel, alone or inside the editor window, and checks its layout, its
 * sync button and the labels on its knobs. Sizes and positions are held against fixed pixel
 * numbers, while names and tooltips are held against the filter's own descriptions. Clicks and
 * label changes arrive through the message loop, so the tests run it for a moment before they
 * look. In each test the effect is declared before the panel or window, which is therefore
 * destroyed first.
 */
#include "effects/dynamics/Swerlin.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/dynamics/SwerlinUI.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using R = juce::Rectangle<int>;
using P = SwerlinProcessor;

void pump(int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

bool onlyTheGraphShows(SwerlinUI& ui)
{
    // Each child's visibility must equal whether it is the graph, so this fails for a control that
    // still shows as well as for a hidden graph.
    for (auto* child : ui.getChildren())
        if (child->isVisible() != (child == &ui.getGraph()))
            return false;
    // The graph must also fill the whole panel and be the last child, which puts it in front of
    // the others.
    return ui.getGraph().getBounds() == ui.getLocalBounds()
           && ui.getIndexOfChildComponent(&ui.getGraph()) == ui.getNumChildComponents() - 1;
}
} // namespace

TEST(SwerlinUI, LaysOutFourSlotKnobsTheGraphAndMixAtFullSize)
{
    SwerlinProcessor effect;
    std::unique_ptr<juce::Component> native(effect.createNativeUI());
    auto* ui = dynamic_cast<SwerlinUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getName(), "filter control");
    EXPECT_TRUE((bool) ui->getProperties()["miniview"]);
    EXPECT_EQ(ui->getBounds(), R(0, 0, 720, 400));
    ASSERT_EQ(ui->getNumControls(), P::numParams);

    // Knobs of 90 pixels with gaps of 8: 4, 102, 200, 298. The last one ends at 388, inside the
    // height of 400.
    const int knobY[] = { 4, 102, 200, 298 };
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(ui->getControl(P::freqIndex + slot)->getBounds(), R(4, knobY[slot], 90, 90)) << slot;
    EXPECT_EQ(ui->getGraph().getBounds(), R(96, 0, 596, 400));
    // The graph ends at 96 + 596 = 692, so the mix control follows after 4 pixels and leaves 4
    // more at the right edge.
    EXPECT_EQ(ui->getControl(P::mixIndex)->getBounds(), R(696, 0, 20, 400));
    // These controls exist and can be reached by index, but are given no area in this layout.
    for (int index : { (int) P::enabledIndex, (int) P::modeIndex, (int) P::lfoFreqIndex, (int) P::lfoAmpIndex,
                       (int) P::lfoWarpIndex, (int) P::lfoPhaseIndex })
        EXPECT_TRUE(ui->getControl(index)->getBounds().isEmpty()) << index;
    EXPECT_TRUE(ui->getGraph().responseTypeBox.isVisible());
    EXPECT_EQ(ui->getSyncButton().getParentComponent(), nullptr) << "the toolbar takes it";

    // The editor's own order of characters.
    auto& box = ui->getGraph().topologyBox;
    ASSERT_EQ(box.getNumItems(), 12);
    EXPECT_EQ(box.getItemText(2), "Warm");
    EXPECT_EQ(box.getItemText(4), "Morph");
    // Item ids are the topology plus one, because a combo box uses 0 for nothing selected.
    EXPECT_EQ(box.getSelectedId(), P::defaultTopology + 1);

    // Each size falls short in one direction only, so either one alone is enough to switch to the
    // graph-only layout.
    for (const auto size : { juce::Point<int>(699, 400), juce::Point<int>(720, 399) })
    {
        ui->setSize(size.x, size.y);
        EXPECT_TRUE(onlyTheGraphShows(*ui)) << size.toString();
    }
    // Going back to full size must undo it: the knobs show again and the graph returns to its old
    // place.
    ui->setSize(720, 400);
    EXPECT_TRUE(ui->getControl(P::freqIndex)->isVisible());
    EXPECT_EQ(ui->getGraph().getBounds(), R(96, 0, 596, 400));
}

TEST(SwerlinUI, TheEditorWindowTakesSyncIntoItsToolbarOpensTheModBarAndShrinksToTheGraph)
{
    SwerlinProcessor effect;
    std::unique_ptr<juce::AudioProcessorEditor> window(effect.createEditor());
    auto* editor = dynamic_cast<AP_Editor*>(window.get());
    ASSERT_NE(editor, nullptr);
    auto* ui = dynamic_cast<SwerlinUI*>(editor->layout.getContent());
    ASSERT_NE(ui, nullptr);
    auto& sync = ui->getSyncButton();
    EXPECT_TRUE(editor->layout.extraItems.contains(&sync));
    EXPECT_EQ(sync.getParentComponent(), &editor->layout);
    // The place is derived from the automation button, 8 pixels to its right, so it holds wherever
    // the toolbar puts that button.
    EXPECT_EQ(sync.getBounds(), R(editor->layout.getAutomationButton().getRight() + 8, 2, 40, 21));
    EXPECT_TRUE(editor->layout.getAutomationButton().getToggleState()) << "the modulation bar is open";

    // Half the size in both directions brings the window into its mini mode, and the panel has to
    // follow.
    editor->setSize(editor->getWidth() / 2, editor->getHeight() / 2);
    EXPECT_TRUE(editor->layout.isMiniMode());
    EXPECT_TRUE(onlyTheGraphShows(*ui));
}

TEST(SwerlinUI, SyncStartsOffWhateverTheFlagAndEachClickSetsIt)
{
    SwerlinProcessor effect;
    for (bool initially : { true, false })
    {
        // The flag is set before the panel is built, so in the first pass the button shows off
        // although the effect is following. The first click then sets true and the second false.
        effect.setFollowHostPlayHead(initially);
        SwerlinUI ui(&effect);
        auto& sync = ui.getSyncButton();
        EXPECT_FALSE(sync.getToggleState());
        // triggerClick only posts the click; without the pump after it the flag would be read too
        // early.
        sync.triggerClick();
        pump(10);
        EXPECT_TRUE(effect.isFollowingHostPlayHead());
        sync.triggerClick();
        pump(10);
        EXPECT_FALSE(effect.isFollowingHostPlayHead());
    }
}

TEST(SwerlinUI, ACharacterChangeRenamesAndReTooltipsTheSlotKnobs)
{
    RefreshReadiness::ScopedForce ready;
    SwerlinProcessor effect;
    SwerlinUI ui(&effect);
    pump();
    EXPECT_EQ(ui.getControl(P::freqIndex)->getTooltip(), effect.filter.getParamMeta(0).tooltip);

    auto& box = ui.getGraph().topologyBox;
    // The entry is found by its text, so the test does not depend on the order of the list. The
    // synchronous notification lets the topology be checked right after the loop.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == "Formant")
            box.setSelectedItemIndex(i, juce::sendNotificationSync);
    ASSERT_EQ(effect.filter.getTopologyInForce(), (int) FormantFilterType);
    pump(200);

    int renamed = 0;
    for (int slot = 0; slot < 4; ++slot)
    {
        // The expected text comes straight from the description for this type, not from the knob
        // or the effect's current state, apart from the filter type.
        const auto d = CreativeFilter::getParamMetaForType(slot, FormantFilterType, effect.filter.getFilterType());
        auto& knob = *ui.getControl(P::freqIndex + slot);
        knob.refreshUI();
        EXPECT_EQ(knob.getName(), d.name) << slot;
        // A slot without a tooltip of its own is not checked for one.
        if (d.tooltip.isNotEmpty())
        {
            EXPECT_EQ(knob.getTooltip(), d.tooltip) << slot;
        }
        // Counts the names that differ from those of LinearSVFType. If none did, the name checks
        // above would pass even with knobs that never changed.
        renamed += d.name != CreativeFilter::getParamMetaForType(slot, LinearSVFType, LP).name ? 1 : 0;
    }
    EXPECT_GT(renamed, 0) << "Formant describes its slots differently from Clean";
}
