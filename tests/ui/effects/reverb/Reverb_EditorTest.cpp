/*
 * Checks the reverb's panel in two ways. The first test takes a panel from the processor's own
 * factory and compares positions, labels and the objects behind the graphs. The second builds
 * panels directly on one processor and follows the filter's on/off state from the parameter,
 * through a change message, to the two graphs, then back from a mouse click to the parameter.
 */
#include "effects/reverb/ReverbProcessor.h"
#include "ui/effects/reverb/Reverb_Editor.h"
#include "modulation/sources/WaveGenMod.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;
using P = ReverbProcessor;

// Change messages are posted to the message queue, so nothing arrives until the loop runs; 30 ms
// gives it time to deliver them.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }
} // namespace

TEST(Reverb_Editor, LaysOutTheKnobsBesideTheFilterAndWaveGraphs)
{
    ReverbProcessor reverb;
    std::unique_ptr<juce::AudioProcessorEditor> editor(reverb.createEditor());
    ASSERT_NE(editor, nullptr);
    std::unique_ptr<juce::Component> native(reverb.createNativeUI());
    auto* ui = dynamic_cast<Reverb_Editor*>(native.get());
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->getBounds(), Bounds(0, 0, 400, 200));
    EXPECT_EQ(ui->getNumSliders(), P::numParams - 1);

    const std::pair<int, Bounds> controls[] = {
        { P::mixIndex, { 33, 0, 66, 66 } },         { P::sizeIndex, { 99, 0, 66, 66 } },
        { P::widthIndex, { 0, 59, 66, 66 } },       { P::dampingIndex, { 66, 59, 66, 66 } },
        { P::preDelayIndex, { 132, 59, 66, 66 } },  { P::filterFreqIndex, { 0, 150, 50, 50 } },
        { P::filterResIndex, { 50, 150, 50, 50 } }, { P::lfoFreqIndex, { 100, 150, 50, 50 } },
        { P::lfoAmpIndex, { 150, 150, 50, 50 } },
    };
    for (const auto& [index, bounds] : controls)
        EXPECT_EQ(ui->getSlider(index).getBounds(), bounds) << index;
    // Slider objects exist for these indices too, but an empty rectangle keeps them off the panel.
    for (int index : { 5, 6, 7, 10, 13, 14, 15 })
        EXPECT_TRUE(ui->getSlider(index).getBounds().isEmpty()) << index;

    EXPECT_EQ(ui->getFilterButton().getBounds(), Bounds(0, 135, 15, 15));
    // The two graphs fill the right part exactly: 202 + 198 = 400 across and 150 + 50 = 200 down.
    EXPECT_EQ(ui->getFilterGraph().getBounds(), Bounds(202, 0, 198, 150));
    EXPECT_EQ(ui->getWaveGraph().getBounds(), Bounds(202, 150, 198, 50));
    EXPECT_FALSE(ui->getFreezeButton().isVisible());
    EXPECT_EQ(ui->getFreezeButton().getBounds(), Bounds(202, 20, 200, 20));

    // The bottom row is labelled for what it now controls: the re-linked pair drives the LFO.
    for (const auto& [index, name] : { std::pair { (int) P::filterFreqIndex, "Freq" },
                                       { P::filterResIndex, "Q" },
                                       { P::lfoFreqIndex, "LFO F" },
                                       { P::lfoAmpIndex, "LFO %" } })
        EXPECT_EQ(ui->getSlider(index).getName(), name);
    // Pointers are compared, not values: the graph must edit the processor's own parameters.
    EXPECT_EQ(ui->getWaveGraph().getParamX(), reverb.getMidiParam(P::lfoFreqIndex));
    EXPECT_EQ(ui->getWaveGraph().getParamY(), reverb.getMidiParam(P::lfoAmpIndex));
    auto* wave = dynamic_cast<WaveGenMod*>(reverb.getLfo().get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(ui->getWaveGraph().getWaveGenerator(), &wave->getGenerator());
    EXPECT_EQ(ui->getFilterGraph().getFilter(), &reverb.getFilter());
}

TEST(Reverb_Editor, SwitchingTheFilterOffDisablesBothGraphsAfterTheChangeMessage)
{
    const RefreshReadiness::ScopedForce ready;
    ReverbProcessor reverb;
    Reverb_Editor ui(&reverb);
    ui.setVisible(true);
    auto& enabled = *reverb.getMidiParam(P::firstFilterIndex);
    ASSERT_EQ(enabled.getParam(), reverb.getFilter().getEnabledParam().getParam());
    // The filter has to start switched on, or the disabled checks below would pass without any
    // change.
    ASSERT_NE(enabled.getParamValue(), 0.0f);

    enabled.setParamValue(0.0f);
    EXPECT_TRUE(ui.getFilterGraph().isEnabled()) << "nothing moves before the message";
    reverb.sendChangeMessage();
    pump();
    EXPECT_FALSE(ui.getFilterGraph().isEnabled());
    EXPECT_FALSE(ui.getWaveGraph().isEnabled());

    // A click on the filter's switch brings both back at once.
    auto& button = ui.getFilterButton();
    // (7, 7) is about the middle of the 15 x 15 button. No pump follows, so the click has to
    // update the graphs synchronously.
    button.mouseDown(ToolkitEvents::at(button, { 7.0f, 7.0f }));
    button.mouseUp(ToolkitEvents::at(button, { 7.0f, 7.0f }));
    EXPECT_EQ(enabled.getParamValue(), 1.0f);
    EXPECT_TRUE(ui.getFilterGraph().isEnabled());
    EXPECT_TRUE(ui.getWaveGraph().isEnabled());

    // A panel opened on a switched-off filter starts greyed out.
    enabled.setParamValue(0.0f);
    Reverb_Editor reopened(&reverb);
    reopened.setVisible(true);
    // Declared after the panel, so it is destroyed first and lets go of a child it does not own.
    juce::Component window;
    window.addAndMakeVisible(reopened);
    EXPECT_FALSE(reopened.getFilterGraph().isEnabled());
    EXPECT_FALSE(reopened.getWaveGraph().isEnabled());
}
