/*
 * Checks the delay's panel: how its controls are named, where they lie at full, too small and
 * rack-row size, and how the names follow a tap's filter. Controls are looked up by tapParam(tap,
 * offset), so both taps run through the same checks with just the tap index changed. Layout
 * changes can be read at once, while a new filter character reaches the names through a later
 * refresh, for which the last test pumps messages.
 */
#include "effects/delay/DelayProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/delay/DelayUI.h"
#include "ui/modulation/ModRow.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "support/ReviewImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;
using P = DelayProcessor;

// Checks the condition before each slice of 10 ms and gives up quietly after the limit. It reports
// nothing, so callers assert the condition again afterwards.
void pumpUntil(const std::function<bool()>& done, int ms = 2000)
{
    for (int waited = 0; waited < ms && ! done(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}
} // namespace

TEST(DelayUI, LabelsEveryTapsControlsAlikeWithoutTheTapNumber)
{
    // A trailing tap number is dropped and so is a leading "LFO", but "Tap 12" must come through
    // untouched.
    EXPECT_EQ(DelayUI::labelFor("Feedback 2"), "Feedback");
    EXPECT_EQ(DelayUI::labelFor("LFO Rate 1"), "Rate");
    EXPECT_EQ(DelayUI::labelFor("Wet"), "Wet");
    EXPECT_EQ(DelayUI::labelFor("Tap 12"), "Tap 12");

    DelayProcessor delay;
    DelayUI ui(&delay);
    ASSERT_EQ(ui.getNumSliders(), 21);
    for (int offset = 0; offset < P::paramsPerTap; ++offset)
    {
        const auto& first = ui.getSlider(P::tapParam(0, offset));
        // Without the number, the same control must read the same on both taps.
        EXPECT_EQ(first.getName(), ui.getSlider(P::tapParam(1, offset)).getName()) << offset;
        EXPECT_FALSE(first.getName().endsWith(" 1")) << first.getName();
    }
    EXPECT_EQ(ui.getSlider(P::tapParam(0, P::gainOffset)).getName(), "Gain");
    EXPECT_EQ(ui.getSlider(P::tapParam(1, P::feedbackOffset)).getName(), "Feedback");
    for (int tap = 0; tap < 2; ++tap)
    {
        // Compares addresses: each graph has to work on its own tap's filter, not on a copy or on
        // the other tap's.
        EXPECT_EQ(ui.getGraph(tap).getFilter(), &delay.getTapFilter(tap));
        EXPECT_EQ(ui.getGraph(tap).getParamX(), delay.getMidiParam(P::tapParam(tap, P::sweepOffset)));
        EXPECT_EQ(ui.getGraph(tap).getParamY(), delay.getMidiParam(P::tapParam(tap, P::resOffset)));
        EXPECT_TRUE(ui.getGraph(tap).responseTypeBox.isVisible());
        EXPECT_TRUE(ui.getGraph(tap).fadeCombos);
    }
}

TEST(DelayUI, LaysOutBothTapsSideBySideAndKeepsItsLayoutWhenTooSmall)
{
    DelayProcessor delay;
    std::unique_ptr<juce::AudioProcessorEditor> editor(delay.createEditor());
    auto* frame = dynamic_cast<AP_Editor*>(editor.get());
    ASSERT_NE(frame, nullptr);
    frame->layout.resized();
    EXPECT_TRUE(frame->layout.getModRow().isVisible()) << "the delay opens with its modulation bar";

    // The panel is created as a plain component that the test owns. It is declared after the
    // delay, so it is destroyed first.
    std::unique_ptr<juce::Component> native(delay.createNativeUI());
    auto* ui = dynamic_cast<DelayUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->getBounds(), Bounds(0, 0, 880, 400));

    for (int tap = 0; tap < 2; ++tap)
    {
        SCOPED_TRACE(tap);
        // A tap is 414 wide, two columns of 207, and the second starts 5 pixels after the first,
        // at 419. It ends at 833, and after another 5 the dry slider begins at 838.
        const int x0 = 419 * tap;
        const auto at = [&](int offset) { return ui->getSlider(P::tapParam(tap, offset)).getBounds(); };
        EXPECT_EQ(at(P::gainOffset), Bounds(x0, 0, 207, 20));
        EXPECT_EQ(at(P::feedbackOffset), Bounds(x0 + 207, 0, 207, 20));
        EXPECT_EQ(at(P::panOffset), Bounds(x0, 20, 207, 20));
        EXPECT_EQ(at(P::timeOffset), Bounds(x0 + 207, 20, 207, 20));
        // This control exists but has no place on the panel.
        EXPECT_TRUE(at(P::offsetOffset).isEmpty());
        EXPECT_EQ(ui->getGraph(tap).getBounds(), Bounds(x0, 40, 414, 320));
        EXPECT_EQ(at(P::sweepOffset), Bounds(x0, 360, 207, 20));
        EXPECT_EQ(at(P::resOffset), Bounds(x0 + 207, 360, 207, 20));
        EXPECT_EQ(at(P::filterGainOffset), Bounds(x0, 380, 207, 20));
        EXPECT_EQ(at(P::filterShapeOffset), Bounds(x0 + 207, 380, 207, 20));
    }
    EXPECT_EQ(ui->getSlider(P::dryIndex).getBounds(), Bounds(838, 40, 20, 320));
    EXPECT_EQ(ui->getSlider(P::wetIndex).getBounds(), Bounds(858, 40, 20, 320));
    EXPECT_TRUE(ui->getSlider(P::enabledIndex).getBounds().isEmpty());

    const auto graph = ui->getGraph(1).getBounds();
    const auto wet = ui->getSlider(P::wetIndex).getBounds();
    // Each size is too small in one direction only, so width and height must each be enough to
    // keep the old layout.
    for (const auto& size : { juce::Point { 99, 400 }, juce::Point { 880, 59 } })
    {
        ui->setSize(size.x, size.y);
        EXPECT_EQ(ui->getGraph(1).getBounds(), graph) << size.toString();
        EXPECT_EQ(ui->getSlider(P::wetIndex).getBounds(), wet) << size.toString();
    }

    // A rack row's height lays every control out inside the panel, none left at an earlier size.
    ui->setSize(390, 150);
    // Controls without an area are skipped, because an empty rectangle says nothing about the
    // layout.
    for (int i = 0; i < ui->getNumChildComponents(); ++i)
    {
        if (const auto b = ui->getChildComponent(i)->getBounds(); ! b.isEmpty())
        {
            EXPECT_TRUE(ui->getLocalBounds().contains(b)) << i << ": " << b.toString();
        }
    }
    // The loop above would pass over a row squeezed to nothing, so the lowest row is checked for
    // height separately.
    EXPECT_GT(ui->getSlider(P::tapParam(1, P::filterShapeOffset)).getHeight(), 0);
    ReviewImages::writeComponent(*ui, "effect-panel-delay-rack-row");
}

TEST(DelayUI, ATapFiltersNewCharacterRenamesOnlyThatTapsFilterControls)
{
    // Declared first, so that readiness stays forced until the panel is gone.
    const RefreshReadiness::ScopedForce ready;
    DelayProcessor delay;
    DelayUI ui(&delay);
    auto& first = ui.getSlider(P::tapParam(0, P::sweepOffset));
    auto& other = ui.getSlider(P::tapParam(1, P::sweepOffset));
    // The panel names the filter controls after the character in force from the start.
    const auto initial = delay.getTapFilter(1).filter.getParamMeta(0);
    // The names arrive with a refresh after construction. The name kept below must be the settled
    // one, or the first refresh could be mistaken for the effect of a new character.
    pumpUntil([&] { return other.getName() == initial.name; });
    ASSERT_EQ(other.getName(), initial.name);
    EXPECT_EQ(other.getTooltip(), initial.tooltip);
    const auto before = first.getName();

    // A character whose first slot is named otherwise, and carries a tip.
    auto& filter = delay.getTapFilter(0);
    int character = -1;
    FilterTopology::ParamMeta meta;
    // Searches for a character whose first slot would visibly change name and tooltip. The loop
    // stops at the first match, so meta still describes that character afterwards.
    for (int t = 0; t < 19 && character < 0; ++t)
    {
        meta = CreativeFilter::getParamMetaForType(0, t, 3);
        if (meta.name.isNotEmpty() && meta.name != before && meta.tooltip.isNotEmpty())
            character = t;
    }
    ASSERT_GE(character, 0);
    filter.setTopology(character);
    pumpUntil([&] { return first.getName() == meta.name; });
    EXPECT_EQ(first.getName(), meta.name);
    EXPECT_EQ(first.getTooltip(), meta.tooltip);
    // Both taps started with the same name, so the first tap's old name is what the other must
    // still show.
    EXPECT_EQ(other.getName(), before);
    EXPECT_EQ(other.getTooltip(), initial.tooltip);
}
