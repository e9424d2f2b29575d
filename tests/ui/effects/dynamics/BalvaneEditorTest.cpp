/*
 * Exercises the equaliser's editor without a bench: the layout of its right-hand column, the
 * compact form for small sizes, and the band panel's appearance and dragging. A small fixture owns
 * the effect and the editor, and selections go through the effect, after which the message loop is
 * run so that the editor can follow. The column's animation is instead stepped by direct calls,
 * with no message loop in between. The last test opens the full editor window and looks for this
 * editor inside it.
 */
#include "effects/eq/BalvaneEQAP.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/dynamics/BalvaneEditor.h"
#include "ui/effects/dynamics/BalvaneFilterBandControls.h"
#include "ui/effects/dynamics/BalvaneFilterSelectorCombo.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using R = juce::Rectangle<int>;

// Runs the message loop for a short while, so that posted messages and timers get their turn
// before a test looks at the result.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct EditorOnEffect
{
    EditorOnEffect()
    {
        // Set before the editor is built, so that it opens with nothing selected; the test of the
        // first selection needs the band panel to start hidden.
        eq.selectedBand = -1;
        editor = std::make_unique<BalvaneEditor>(&eq);
    }
    // The editor was built on a pointer to eq, so it has to go before the effect does.
    ~EditorOnEffect() { editor.reset(); }

    void select(int band)
    {
        ParaFreqGraph::selectBand(eq, band);
        pump();
    }

    RefreshReadiness::ScopedForce ready;
    BalvaneEQAP eq;
    std::unique_ptr<BalvaneEditor> editor;
};

// Children later in JUCE's list are drawn in front, so a graph that fills the editor and has a
// higher index than the limiter control covers it.
bool onlyTheGraphShows(BalvaneEditor& ui)
{
    return ui.getGraph().getBounds() == ui.getLocalBounds()
           && ui.getIndexOfChildComponent(&ui.getGraph()) >= ui.getIndexOfChildComponent(&ui.getLimiterControl());
}
} // namespace

TEST(BalvaneEditor, TheColumnIs20PixelsNarrowAnd66WideAndAnimatesThere)
{
    EditorOnEffect f;
    auto& ui = *f.editor;
    EXPECT_EQ(ui.getName(), "Para EQ UI");
    EXPECT_TRUE((bool) ui.getProperties()["miniview"]);
    EXPECT_EQ(ui.getBounds(), R(0, 0, 800, 400));

    // The narrow column takes 28 of the 800 pixels: a 20-pixel strip with a gap of 4 on either
    // side. When wide, it takes 4 + 66 + 4 = 74, which leaves the graph 726.
    EXPECT_EQ(ui.getGraph().getBounds(), R(0, 0, 772, 400));
    EXPECT_EQ(ui.getMixSlider().getBounds(), R(776, 0, 20, 80));
    EXPECT_EQ(ui.getLevelMeter().getBounds(), R(776, 84, 20, 160));
    EXPECT_EQ(ui.getLimiterControl().getBounds(), R(776, 248, 20, 132));
    EXPECT_EQ(ui.getPanelToggle().getBounds(), R(776, 380, 20, 20));
    EXPECT_FALSE(ui.getFilterSelect().isVisible());
    EXPECT_EQ(ui.getFilterSelect().getBounds(), R(0, 376, 20, 20));

    // The first pass opens the column and the second closes it again, so the order of the two
    // texts matters.
    for (const char* expectedText : { ">>", "<<" })
    {
        // The click's effect without the message loop, so that the timer's own ticks do not run in between.
        auto& toggle = ui.getPanelToggle();
        toggle.setToggleState(! toggle.getToggleState(), juce::dontSendNotification);
        toggle.onClick();
        EXPECT_EQ(ui.getPanelToggle().getButtonText(), expectedText);
        const float target = juce::String(expectedText) == ">>" ? BalvaneEditor::wideColumn
                                                                : BalvaneEditor::narrowColumn;
        // The width may not equal the target during the first 21 ticks and must equal it exactly
        // on the 22nd, so the animation has to end on the target value itself and not merely near
        // it.
        for (int tick = 1; tick <= 21; ++tick)
        {
            ui.animationTick();
            EXPECT_NE(ui.getPanelWidth(), target) << tick;
        }
        ui.animationTick();
        EXPECT_EQ(ui.getPanelWidth(), target);
        EXPECT_FALSE(ui.isAnimating());
        if (target == BalvaneEditor::wideColumn)
        {
            EXPECT_EQ(ui.getGraph().getWidth(), 726);
            EXPECT_EQ(ui.getMixSlider().getWidth(), 66);
        }
    }
    EXPECT_EQ(ui.getGraph().getWidth(), 772);

    // Each size is reduced in one dimension only, which shows that too little width or too little
    // height is enough by itself.
    for (const auto size : { juce::Point<int>(789, 400), juce::Point<int>(800, 389) })
    {
        ui.setSize(size.x, size.y);
        EXPECT_TRUE(onlyTheGraphShows(ui)) << size.toString();
    }
}

// A rack row gives the editor 150 px: the column and the band panel, placed for 400, would lie below the
// edge, so only the graph shows; back at full size they show where they were.
TEST(BalvaneEditor, ARackRowShowsOnlyTheGraphAndFullSizeBringsTheColumnAndBandPanelBack)
{
    EditorOnEffect f;
    auto& ui = *f.editor;
    // A band is selected first so that the band panel is showing; otherwise its return at full
    // size would prove nothing.
    f.select(1);
    juce::Array<juce::Component*> others { &ui.getMixSlider(), &ui.getLevelMeter(), &ui.getLimiterControl(),
                                           &ui.getPanelToggle(), &ui.getBandControls() };

    ui.setSize(800, 150);
    EXPECT_TRUE(onlyTheGraphShows(ui));
    // Covers children that are not in the list above: they may stay visible as long as they lie
    // wholly inside the editor.
    for (auto* c : ui.getChildren())
        EXPECT_TRUE(! c->isVisible() || ui.getLocalBounds().contains(c->getBounds())) << c->getBounds().toString();
    for (auto* c : others)
        EXPECT_FALSE(c->isVisible()) << c->getName();

    f.select(3); // a selection while compact shows nothing past the edge either
    EXPECT_FALSE(ui.getBandControls().isVisible());

    ui.setSize(800, 400);
    for (auto* c : others)
        EXPECT_TRUE(c->isVisible()) << c->getName();
    EXPECT_EQ(ui.getBandControls().getBounds(), R(4, 316, 220, 80));
    // The filter selector was hidden before the shrinking, so growing back must not reveal it.
    EXPECT_FALSE(ui.getFilterSelect().isVisible());
}

TEST(BalvaneEditor, TheBandPanelAppearsOnTheFirstSelectionAndStaysWhereDragged)
{
    EditorOnEffect f;
    auto& ui = *f.editor;
    auto& panel = ui.getBandControls();
    EXPECT_FALSE(panel.isVisible());
    // The position before the first selection. That selection then places the panel 4 pixels from
    // the left and bottom edges: 400 - 80 - 4 = 316.
    EXPECT_EQ(panel.getPosition(), juce::Point<int>(-1, -1));

    f.select(2);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.getBounds(), R(4, 316, 220, 80));
    EXPECT_EQ(ui.getGraph().getFocusedFilter(), 2);
    EXPECT_EQ(ui.getLastFocusedBand(), 2);
    EXPECT_EQ(panel.freqSlider.getMidiParam(), f.eq.getMidiParam(BalvaneEQAP::firstBandParam(2)));

    // Dragged by hand, within the editor.
    using ToolkitEvents::at;
    // The pointer goes from (100, 10) to (300, -90), a move of (200, -100), which takes the panel
    // from (4, 316) to (204, 216).
    panel.mouseDown(at(panel, { 100.0f, 10.0f }));
    panel.mouseDrag(
        at(panel, { 300.0f, -90.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(100.0f, 10.0f)));
    const auto dragged = panel.getPosition();
    EXPECT_EQ(dragged, juce::Point<int>(204, 216));

    // Ends on band 2 again, which the repeated choice below needs as the current selection.
    for (int b : { 5, 0, 2 })
    {
        f.select(b);
        EXPECT_EQ(panel.getPosition(), dragged) << b;
        EXPECT_EQ(ui.getGraph().getFocusedFilter(), b);
    }

    // The selected band chosen again in the selector: nothing moves, nothing is sent.
    const auto freq3 = f.eq.getMidiParam(BalvaneEQAP::firstBandParam(2))->getParamValue();
    BalvaneEditor::FilterSelectorCombo::myMenuCallback(3, &ui.getFilterSelect());
    // The loop is run before the checks, so that a change that was only posted would still be
    // noticed.
    pump();
    EXPECT_EQ(f.eq.selectedBand, 2);
    EXPECT_FLOAT_EQ(f.eq.getMidiParam(BalvaneEQAP::firstBandParam(2))->getParamValue(), freq3);
}

TEST(BalvaneEditor, TheEditorWindowShowsTheAutomationToggleAroundThePanel)
{
    // Declared before the window, so that the effect outlives the editor made from it.
    BalvaneEQAP eq;
    std::unique_ptr<juce::AudioProcessorEditor> window(eq.createEditor());
    auto* editor = dynamic_cast<AP_Editor*>(window.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(dynamic_cast<BalvaneEditor*>(editor->layout.getContent()), nullptr);
    EXPECT_TRUE(editor->layout.getAutomationButton().isVisible());
}
