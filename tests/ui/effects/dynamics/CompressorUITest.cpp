/*
 * Checks the compressor panel's views, layout and buttons against the processor behind it. Tests
 * create the panel through the processor, directly, or inside an editor window, click its buttons
 * through the message loop, and then compare toggle states, visibility and bounds with the
 * processor's parameters and mode fields. The view isn't read from a variable but derived from two
 * toggles, with the history view being the state where both are off. Each test forces refresh
 * readiness before it builds anything.
 */
#include "effects/dynamics/Compressor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/dynamics/CompressorUI.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using P = CompressorProcessor;
using R = juce::Rectangle<int>;

void pump(int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// triggerClick posts the click instead of running it, so without the pump the checks that follow
// would still see the old state.
void click(juce::Button& b)
{
    b.triggerClick();
    pump();
}

enum class View
{
    history,
    response,
    input
};

// Fails the running test if both toggles are on, but still returns a value; in that case the input
// view wins.
View viewOf(CompressorUI& ui)
{
    EXPECT_FALSE(ui.responseButton.getToggleState() && ui.inputButton.getToggleState());
    return ui.inputButton.getToggleState() ? View::input
                                           : (ui.responseButton.getToggleState() ? View::response : View::history);
}

// Looks at the component's own flag and size, not at its parents or a window, so it works for a
// panel that was never put on screen. The size check catches a component that is visible but was
// given no room.
bool shows(juce::Component& c) { return c.isVisible() && ! c.getBounds().isEmpty(); }

// Counts the buttons that are on, so a pair can be held to exactly one lit, or to none.
int lit(std::initializer_list<juce::Button*> buttons)
{
    int n = 0;
    for (auto* b : buttons)
        n += b->getToggleState() ? 1 : 0;
    return n;
}
} // namespace

TEST(CompressorUI, AFreshEditorOpensInTheHistoryViewAndTheViewTogglesExcludeEachOther)
{
    RefreshReadiness::ScopedForce ready;
    P comp;
    // The caller owns the returned panel. The pointer is declared after the processor, so the
    // panel is destroyed first.
    std::unique_ptr<juce::Component> native(comp.createNativeUI());
    auto* ui = dynamic_cast<CompressorUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE((bool) ui->getProperties()["miniview"]);
    EXPECT_EQ(ui->getBounds(), R(0, 0, 715, 520));
    EXPECT_EQ(viewOf(*ui), View::history);

    const auto graph = ui->historyGraph.getBounds();
    EXPECT_EQ(graph, R(59, 0, 595, 520));
    for (int index : { (int) P::thresholdIndex, (int) P::ratioIndex, (int) P::attackIndex, (int) P::releaseIndex })
    {
        auto& knob = *ui->sliders[index];
        EXPECT_TRUE(shows(knob)) << index;
        EXPECT_TRUE(graph.contains(knob.getBounds())) << index;
        // The graph is 520 high, so each knob's top must lie below 420.
        EXPECT_GT(knob.getY(), graph.getBottom() - 100) << "along the graph's bottom";
    }
    EXPECT_FALSE(ui->transferCurve->isVisible());
    EXPECT_FALSE(ui->sliders[P::kneeIndex]->isVisible());
    EXPECT_FALSE(ui->sidechainCombo.isVisible());
    EXPECT_FALSE(ui->compressButton.isVisible());

    click(ui->responseButton);
    EXPECT_EQ(viewOf(*ui), View::response);
    EXPECT_TRUE(shows(*ui->transferCurve));
    EXPECT_TRUE(shows(*ui->sliders[P::kneeIndex]));
    EXPECT_TRUE(shows(ui->compressButton));
    EXPECT_EQ(ui->historyGraph.getHeight(), 520 - 84);
    // The curve's scale lies on the history's.
    EXPECT_EQ(ui->transferCurve->getY(), (int) ui->historyGraph.get_Y_for_dB(0.0f));

    click(ui->inputButton);
    EXPECT_EQ(viewOf(*ui), View::input);
    EXPECT_FALSE(ui->transferCurve->isVisible());
    EXPECT_TRUE(shows(ui->sidechainCombo));
    EXPECT_TRUE(shows(ui->auditionButton));
    EXPECT_TRUE(shows(*ui->eqGraph));
    EXPECT_TRUE(shows(*ui->sliders[P::stereoLinkIndex]));
    EXPECT_FALSE(ui->sliders[P::thresholdIndex]->isVisible());

    // Goes straight from the input view to the response view: lighting one toggle must put out the
    // other without passing through the history view.
    click(ui->responseButton);
    EXPECT_EQ(viewOf(*ui), View::response);
    // A click on the toggle that is already lit turns it off, which leads back to the history view
    // with the graph at its first bounds.
    click(ui->responseButton);
    EXPECT_EQ(viewOf(*ui), View::history);
    EXPECT_EQ(ui->historyGraph.getBounds(), graph);
    click(ui->inputButton);
    click(ui->inputButton);
    EXPECT_EQ(viewOf(*ui), View::history);
}

TEST(CompressorUI, ViewTogglesAreStoredInOrderAndReadByTheNextEditor)
{
    RefreshReadiness::ScopedForce ready;
    // The using line makes the settings tree public, so the test can listen to the very tree the
    // panel writes to.
    struct Compressor : P
    {
        using P::getSettingsTree;
    } comp;
    struct Order : juce::ValueTree::Listener
    {
        juce::StringArray keys;
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& key) override
        {
            keys.add(key.toString());
        }
    } order;
    // Attached before the panel exists and removed only after it is gone, so writes from its
    // construction and destruction are recorded as well. The removal is needed because order is
    // destroyed before comp.
    comp.getSettingsTree().addListener(&order);
    {
        CompressorUI ui(&comp);
        click(ui.responseButton);
    }
    comp.getSettingsTree().removeListener(&order);
    // These two keys belong to the history graph, and their place among the others isn't part of
    // the rule checked here.
    order.keys.removeString("infoEnabled");
    order.keys.removeString("graph_separator_prop");
    // One click on the response button gives all three keys, in this sequence; a change in the
    // order of the writes breaks the test.
    EXPECT_EQ(order.keys.joinIntoString(","), "viewRespOpts,viewHistFull,viewInOpts");

    CompressorUI again(&comp);
    EXPECT_EQ(viewOf(again), View::response);
    EXPECT_TRUE(shows(*again.transferCurve));
}

TEST(CompressorUI, ModeAndRoutingButtonsLightOnePerPairAndSwitchesDisableTheirKnobs)
{
    RefreshReadiness::ScopedForce ready;
    P comp;
    CompressorUI ui(&comp);
    click(ui.responseButton);
    ASSERT_EQ(comp.compressorMode.load(), P::CompressDown);

    const auto onePerPair = [&] {
        EXPECT_EQ(lit({ &ui.compressButton, &ui.expandButton }), 1);
        EXPECT_EQ(lit({ &ui.upButton, &ui.downButton }), 1);
    };
    onePerPair();
    // Each click changes one half of the mode and keeps the other: down to up, compress to expand,
    // up to down, expand to compress, which ends at the mode it began with.
    click(ui.upButton);
    EXPECT_EQ(comp.compressorMode.load(), P::CompressUp);
    onePerPair();
    click(ui.expandButton);
    EXPECT_EQ(comp.compressorMode.load(), P::ExpandUp);
    onePerPair();
    click(ui.downButton);
    EXPECT_EQ(comp.compressorMode.load(), P::ExpandDown);
    click(ui.compressButton);
    EXPECT_EQ(comp.compressorMode.load(), P::CompressDown);
    onePerPair();

    // Both buttons work on one parameter, 0 for RMS and 1 for peak, so lighting one has to put out
    // the other.
    click(ui.rmsButton);
    EXPECT_EQ(comp.getMidiParam(P::usePeakIndex)->getParamValue(), 0.0f);
    EXPECT_TRUE(ui.rmsButton.getToggleState());
    click(ui.peakButton);
    EXPECT_EQ(comp.getMidiParam(P::usePeakIndex)->getParamValue(), 1.0f);
    EXPECT_EQ(lit({ &ui.peakButton, &ui.rmsButton }), 1);

    click(ui.inputButton);
    EXPECT_FALSE(ui.midByMidButton.isVisible());
    click(ui.midSideButton);
    EXPECT_TRUE(comp.useMidSideMode.load());
    EXPECT_TRUE(shows(ui.midByMidButton));
    EXPECT_FALSE(ui.sliders[P::stereoLinkIndex]->isVisible());
    EXPECT_TRUE(ui.midSideButton.getButtonText().startsWith("Mid "));
    ASSERT_EQ(comp.midCompBy.load(), 0);
    // midCompBy starts at 0, which lights this button. Clicking the lit button doesn't select the
    // other one but stores 2, where neither is lit.
    click(ui.midByMidButton); // on, switched off
    EXPECT_EQ(comp.midCompBy.load(), 2);
    EXPECT_EQ(lit({ &ui.midByMidButton, &ui.midBySideButton }), 0);
    click(ui.sideBySideButton);
    EXPECT_EQ(comp.sideCompBy.load(), 1);
    EXPECT_EQ(lit({ &ui.sideByMidButton, &ui.sideBySideButton }), 1);

    comp.getMidiParam(P::autoReleaseIndex)->setParamValue(1.0f);
    comp.getMidiParam(P::autoMakeupIndex)->setParamValue(1.0f);
    // The knobs are enabled or disabled by a refresh, not by the parameter change itself, so
    // refreshUI is called before looking at them.
    pump(50);
    ui.refreshUI();
    EXPECT_FALSE(ui.sliders[P::releaseIndex]->isEnabled());
    ASSERT_NE(ui.outputMeter.getSlider(), nullptr);
    EXPECT_FALSE(ui.outputMeter.getSlider()->isEnabled());
    comp.getMidiParam(P::autoReleaseIndex)->setParamValue(0.0f);
    comp.getMidiParam(P::autoMakeupIndex)->setParamValue(0.0f);
    ui.refreshUI();
    EXPECT_TRUE(ui.sliders[P::releaseIndex]->isEnabled());
    EXPECT_TRUE(ui.outputMeter.getSlider()->isEnabled());

    // The synchronous notification runs the combo's callback before this call returns, so no pump
    // is needed. Combo ids start at 1 here, so id 2 gives the parameter value 1.
    ui.sidechainCombo.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(comp.getMidiParam(P::sidechainIndex)->getValue(), 1.0f);
    EXPECT_EQ(comp.getMidiParam(P::ratioIndex)->getDisplayFormat(), ":1");
}

TEST(CompressorUI, InAnEditorWindowAtHalfSizeTheHistoryShowsWithTheCurveOverItsLowerPart)
{
    RefreshReadiness::ScopedForce ready;
    P comp;
    std::unique_ptr<juce::AudioProcessorEditor> window(comp.createEditor());
    auto* editor = dynamic_cast<AP_Editor*>(window.get());
    ASSERT_NE(editor, nullptr);
    auto* ui = dynamic_cast<CompressorUI*>(editor->layout.getContent());
    ASSERT_NE(ui, nullptr);

    editor->setSize(editor->getWidth() / 2, editor->getHeight() / 2);
    ASSERT_TRUE(editor->layout.isMiniMode());
    const int w = ui->getWidth(), h = ui->getHeight();
    ASSERT_LT(w, 715);
    // The graph begins 17 pixels left of the panel and is wider by the same amount, so its right
    // edge still meets the panel's.
    EXPECT_EQ(ui->historyGraph.getBounds(), R(-17, 0, w + 17, h));
    const int y0 = (int) ui->historyGraph.get_Y_for_dB(0.0f);
    EXPECT_EQ(ui->transferCurve->getBounds(), R(0, y0, w, h - y0));
    EXPECT_TRUE(ui->transferCurve->isVisible());
    EXPECT_GT(y0, h / 4) << "over the lower part";
    // JUCE draws children in list order with the last one on top, so the curve must come directly
    // after the graph to be seen over it.
    const int last = ui->getNumChildComponents() - 1;
    EXPECT_EQ(ui->getChildComponent(last), ui->transferCurve.get());
    EXPECT_EQ(ui->getChildComponent(last - 1), &ui->historyGraph);

    editor->setSize(editor->getWidth() * 2, editor->getHeight() * 2);
    ui->refreshUI();
    EXPECT_FALSE(ui->transferCurve->isVisible()) << "back to the history view";
    // Compared with the panel's own height, not with 520, since halving in whole pixels and
    // doubling again can lose one.
    EXPECT_EQ(ui->historyGraph.getHeight(), ui->getHeight());
}
