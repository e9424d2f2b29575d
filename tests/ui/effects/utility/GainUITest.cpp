/*
 * Drives the gain panel through a test bench that holds the effect, its panel and an audio harness
 * together. The first test resets the single knob by a modified click and by typing; the second
 * drags it to its minimum and checks the samples that come out.
 */
#include "effects/utility/GainProcessor.h"
#include "support/EditorBench.h"
#include "ui/effects/utility/GainUI.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

namespace
{
constexpr int gainType = 43;

EditorBench::Options headless()
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    return options;
}
} // namespace

TEST(GainUI, OneCentredKnobThatResetsToUnityGain)
{
    EditorBench bench(gainType, headless());
    auto* ui = bench.panelAs<GainUI>();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), juce::Rectangle<int>(0, 0, 150, 150));
    ASSERT_EQ(ui->getNumSliders(), 1);
    // Centred: (150 - 60) / 2 = 45 on both axes.
    EXPECT_EQ(ui->getSlider(0).getBounds(), juce::Rectangle<int>(45, 45, 60, 60));
    EXPECT_TRUE(ui->getSlider(0).isVisible());

    auto& gain = *bench.getEffect().getMidiParam(0);
    auto& knob = ui->getSlider(0);
    gain.setParamValue(12.0f);
    // (30, 30) is the knob's centre in its own coordinates; the bench's (75, 75) below is the same
    // point in the panel, 45 + 30.
    knob.mouseDown(ToolkitEvents::at(knob, { 30, 30 }, ToolkitEvents::with(juce::ModifierKeys::altModifier)));
    EXPECT_NEAR(gain.getParamValue(), 0.0f, 0.01f) << "the knob's reset";

    // A double-click opens the value for typing; a typed 0 is 0 dB.
    gain.setParamValue(-30.0f);
    bench.doubleClick({ 75, 75 });
    ASSERT_TRUE(knob.getLabel().isBeingEdited());
    knob.getLabel().getCurrentTextEditor()->setText("0", false);
    // Passing false keeps the typed text, so closing the editor commits it to the parameter.
    knob.getLabel().hideEditor(false);
    EXPECT_NEAR(gain.getParamValue(), 0.0f, 0.01f);
}

TEST(GainUI, DraggingTheKnobFullyLeftSilencesTheRunningEffectFromTheSecondBlock)
{
    EditorBench bench(gainType, headless());
    auto& gain = *bench.getEffect().getMidiParam(0);
    // With a constant input, each output sample is simply 0.5 times the gain at that moment.
    const auto fill = [](juce::AudioBuffer<float>& b, int) {
        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(b.getWritePointer(c), 0.5f, b.getNumSamples());
    };
    bench.getHarness().processBlocks(200, fill); // past the fades that follow preparation
    ASSERT_NEAR(gain.getParamValue(), 0.0f, 0.01f);

    // The drag ends 75 pixels outside the panel's left edge.
    bench.drag({ 75, 75 }, { -75, 75 }, 15);
    EXPECT_EQ(gain.getParamValue(), -100.0f);

    bench.getHarness().processBlocks(6, fill, [](const juce::AudioBuffer<float>& b, int index) {
        const auto range = b.findMinMax(0, 0, b.getNumSamples());
        if (index == 0)
        {
            EXPECT_NEAR(b.getSample(0, 0), 0.5f, 1.0e-4f) << "the first block ramps down from unity";
            EXPECT_GT(b.getSample(0, b.getNumSamples() - 1), 0.0f);
        }
        else
        {
            // Minimum and maximum both being exactly 0 means every sample of channel 0 is silent.
            EXPECT_EQ(range.getStart(), 0.0f) << index;
            EXPECT_EQ(range.getEnd(), 0.0f) << index;
        }
    });
}
