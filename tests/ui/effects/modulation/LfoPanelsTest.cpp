/*
 * Checks the LFO graph and the tremolo and vibrato panels built around such modulation. The graph
 * is tested in both directions: its drawn path must follow the generator's output as blocks run,
 * and a wave picked in its selector must change the very generator that makes the sound. The
 * panels are checked for layout, alone or inside the editor window, and for gestures that reach
 * the parameters. The tremolo test then feeds a constant signal through the effect, so that the
 * output shows the modulation directly.
 */
#include "effects/modulation/LfoTestSupport.h"
#include "effects/modulation/TremoloProcessor.h"
#include "effects/modulation/VibratoProcessor.h"
#include "support/EffectHarness.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/modulation/TremoloUI.h"
#include "ui/effects/modulation/VibratoUI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;

// The y at which the LFO graph draws an output value v (its queue holds the negated output).
float graphYFor(float v, int height) { return 8.0f + (float) (height - 16) * (1.2f - v) / 2.4f; }

// Sends the release too, so the gesture is finished before the parameters are read.
void pressAt(juce::Component& c, juce::Point<float> at)
{
    c.mouseDown(ToolkitEvents::at(c, at));
    c.mouseUp(ToolkitEvents::at(c, at));
}
} // namespace

TEST(LfoGraph, FollowsTheRunningOutputAndItsSelectorSetsTheSharedWave)
{
    RefreshReadiness::ScopedForce ready;
    WaveGenProcessor lfo;
    EffectHarness harness(lfo);
    harness.prepare(48000.0, 512);
    LfoTestSupport::setHertz(lfo, 1.0f);
    std::unique_ptr<WaveGeneratorGraph> graph(lfo.getGraph());
    EXPECT_EQ(graph->getParamX(), lfo.getMidiParam(WaveGenProcessor::freqIndex));
    EXPECT_EQ(graph->getParamY(), lfo.getMidiParam(WaveGenProcessor::ampIndex));
    // Both sides must hold the same generator object; the selector check below depends on it.
    EXPECT_EQ(graph->getWaveGenerator(), lfo.getGenerator().get());
    graph->setSize(200, 100);

    // 1.5 s, the graph drawing a frame every four blocks as the vertical blank would.
    float top = 1000.0f, bottom = -1000.0f;
    // 141 blocks of 512 samples are 1.504 s, one and a half periods at 1 Hz, so both the highest
    // and the lowest output pass through the graph.
    for (int block = 0; block < 141; ++block)
    {
        harness.processBlock();
        if (block % 4 == 3)
        {
            graph->refreshGraph();
            const auto box = graph->getWavePath().getBounds();
            // y grows downwards, so the highest output has the smallest y. Over all frames the
            // extremes should be 8 + 84 * 0.2 / 2.4 = 15 for +1 and 8 + 84 * 2.2 / 2.4 = 85 for
            // -1.
            top = juce::jmin(top, box.getY());
            bottom = juce::jmax(bottom, box.getBottom());
        }
    }
    EXPECT_NEAR(top, graphYFor(1.0f, 100), 2.0f);
    EXPECT_NEAR(bottom, graphYFor(-1.0f, 100), 2.0f);

    // The user picks the square: the shared generator takes it, and the next block is all +1 and -1.
    auto& selector = graph->getSelector();
    // Setting the index notifies nobody by itself. The synchronous message calls the listeners
    // before it returns, so the generator can be checked without running the message loop.
    selector.selectedIndex = WaveGenerator::square;
    selector.sendSynchronousChangeMessage();
    EXPECT_EQ(lfo.getGenerator()->getWaveType(), (int) WaveGenerator::square);
    harness.processBlock();
    const auto& out = harness.getBuffer();
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_NEAR(std::abs(out.getSample(0, i)), 1.0f, 1e-4f) << "sample " << i;
}

TEST(TremoloUI, LaysOutItsFourControlsAroundTheGraphAndGrowsInItsWindow)
{
    TremoloProcessor tremolo;
    std::unique_ptr<juce::Component> native(tremolo.createNativeUI());
    auto* ui = dynamic_cast<TremoloUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), Bounds(0, 0, 450, 200));
    EXPECT_EQ(ui->getSlider(TremoloProcessor::skewIndex).getBounds(), Bounds(20, 0, 200, 20));
    EXPECT_EQ(ui->getSlider(TremoloProcessor::mixIndex).getBounds(), Bounds(250, 0, 200, 20));
    EXPECT_EQ(ui->getSlider(TremoloProcessor::depthIndex).getBounds(), Bounds(0, 25, 20, 155));
    // The graph takes what the sliders leave: 450 - 20 - 5 = 425 wide and 200 - 25 - 20 = 155
    // high. The same margins in the 600 x 300 window give 575 x 255 further down.
    EXPECT_EQ(ui->getGraph().getBounds(), Bounds(20, 25, 425, 155));
    EXPECT_EQ(ui->getSlider(TremoloProcessor::freqIndex).getBounds(), Bounds(20, 180, 425, 20));
    EXPECT_EQ(ui->getSlider(TremoloProcessor::depthIndex).getDisplayName(), "Depth");
    // The vertical axis is the LFO's own amplitude, a parameter of the inner generator and not of
    // the tremolo.
    EXPECT_EQ(ui->getGraph().getParamY(), tremolo.getLFO().getMidiParam(WaveGenProcessor::ampIndex));
    EXPECT_FALSE(ui->getWantsKeyboardFocus());

    std::unique_ptr<juce::AudioProcessorEditor> editor(tremolo.createEditor());
    auto* window = dynamic_cast<AP_Editor*>(editor.get());
    ASSERT_NE(window, nullptr);
    auto* panel = dynamic_cast<TremoloUI*>(window->layout.getContent());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getLocalBounds(), Bounds(0, 0, 600, 300));
    EXPECT_EQ(panel->getGraph().getBounds(), Bounds(20, 25, 575, 255));
    EXPECT_TRUE(window->layout.getAutomationButton().isVisible());
}

TEST(TremoloUI, DraggingDepthToHalfHeightKeepsDcBetweenZeroAndHalf)
{
    TremoloProcessor tremolo;
    EffectHarness harness(tremolo);
    harness.prepare(48000.0, 512);
    TremoloUI ui(&tremolo);

    auto& depth = ui.getSlider(TremoloProcessor::depthIndex);
    // The drag starts 40 px below the middle, at y = 117 of 155, and ends at 77.5, so the value
    // has to come from the movement and not from the first press.
    const auto start = depth.getLocalBounds().getCentre().toFloat().translated(0.0f, 40.0f);
    const juce::Point<float> half(10.0f, (float) depth.getHeight() / 2.0f);
    ToolkitEvents::pressAndDrag(depth, start, half);
    depth.mouseUp(ToolkitEvents::at(depth, half, juce::ModifierKeys::leftButtonModifier, start));
    EXPECT_NEAR(tremolo.getMidiParam(TremoloProcessor::depthIndex)->getParamValue(), 50.0f, 0.01f);

    // With a constant input of 1 the output samples are the gain itself.
    const auto dc = [](juce::AudioBuffer<float>& b, int) {
        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(b.getWritePointer(c), 1.0f, b.getNumSamples());
    };
    harness.processBlocks(10, dc); // past the amplitude's 50 ms ramp
    // Both start outside the expected 0 to 0.5 on the wrong side, so the first block replaces
    // them.
    float low = 1.0f, high = -1.0f;
    harness.processBlocks(200, dc, [&](const juce::AudioBuffer<float>& out, int) {
        const auto range = juce::FloatVectorOperations::findMinAndMax(out.getReadPointer(0), out.getNumSamples());
        low = juce::jmin(low, range.getStart());
        high = juce::jmax(high, range.getEnd());
    });
    EXPECT_GE(low, -1e-3f);
    EXPECT_LE(high, 0.5f + 1e-3f);
    // The two limits alone would also accept a gain that stands still, so a swing of more than 0.4
    // is required.
    EXPECT_GT(high - low, 0.4f) << "the level moves with the LFO";
}

TEST(VibratoUI, LaysOutFiveSlidersUnderAGraphOnFreqAndDepth)
{
    RefreshReadiness::ScopedForce ready;
    VibratoProcessor vibrato;
    std::unique_ptr<juce::AudioProcessorEditor> editor(vibrato.createEditor());
    auto* window = dynamic_cast<AP_Editor*>(editor.get());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->layout.getAutomationButton().isVisible());
    auto* ui = dynamic_cast<VibratoUI*>(window->layout.getContent());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getLocalBounds(), Bounds(0, 0, 600, 300));

    auto& graph = ui->getGraph();
    EXPECT_EQ(graph.getBounds(), Bounds(0, 0, 600, 150));
    using V = VibratoProcessor;
    const int order[] = { V::mixIndex, V::freqIndex, V::delayIndex, V::depthIndex, V::skewIndex };
    // Five columns of 600 / 5 = 120 px fill the width; 4 px stay free above and below, so 300 -
    // 154 - 4 = 142.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ui->getSlider(order[i]).getBounds(), Bounds(120 * i, 154, 120, 142)) << "column " << i;

    // On the 600 x 150 graph this is a quarter across and a quarter down: 150 / 600 = 0.25 for the
    // frequency, and 1 - 37.5 / 150 = 0.75 for the depth, which grows upwards.
    pressAt(graph, { 150.0f, 75.0f / 2.0f });
    EXPECT_NEAR(vibrato.getMidiParam(V::freqIndex)->getValue(), 0.25f, 0.02f);
    EXPECT_NEAR(vibrato.getMidiParam(V::depthIndex)->getValue(), 0.75f, 0.02f);
}
