/*
 * Checks the convolution engine's panel and its response frame without running audio: where the
 * controls lie, which parameter the mix slider holds and which pixels the frame paints. Each test
 * builds its own engine, and paintAlone() draws a component into an image of its own, where alpha
 * tells painted pixels from untouched ones.
 */
#include "effects/convolution/ConvolutionProcessor.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/effects/convolution/FIRImpulseFilterUI.h"
#include "ui/effects/convolution/IR_Histogram.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;

juce::Image paintAlone(juce::Component& c)
{
    // An image needs at least one pixel each way, hence the lower limit; it starts cleared, so
    // alpha 0 means that nothing was painted there.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}
} // namespace

// No factory case reaches the engine's panel: it is checked on an engine built here.
TEST(FIRImpulseFilterUI, TheMixKnobAndTheResponseFrameWithTheLoadButtonLaidOutButNotShown)
{
    const TemporaryMakerFolders folders;
    ConvolutionProcessor engine;
    // Declared after the engine, so the panel is destroyed first.
    std::unique_ptr<juce::Component> native(engine.createNativeUI());
    auto* ui = dynamic_cast<FIRImpulseFilterUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->getBounds(), Bounds(0, 0, 300, 120));
    EXPECT_EQ(ui->getLoadButton().getBounds(), Bounds(258, 2, 40, 40));
    // Without a parent the button has bounds but doesn't appear in the panel.
    EXPECT_EQ(ui->getLoadButton().getParentComponent(), nullptr);
    EXPECT_EQ(ui->getSlider(ConvolutionProcessor::mixIndex).getBounds(), Bounds(10, 10, 20, 100));
    // The literal 0 also pins the mix as the engine's parameter at index 0.
    EXPECT_EQ(ui->getSlider(ConvolutionProcessor::mixIndex).getMidiParam(), engine.getMidiParam(0));
    EXPECT_EQ(ui->getHistogram().getBounds(), Bounds(10, 48, 280, 70));
    EXPECT_TRUE(ui->getHistogram().isVisible());

    std::unique_ptr<juce::Component> graph(engine.createIRGraph());
    EXPECT_NE(dynamic_cast<IR_Histogram*>(graph.get()), nullptr);
}

TEST(FIRImpulseFilterUI, TheFrameDrawsItsOutlineOnlyAndNothingBelowEightByEight)
{
    const TemporaryMakerFolders folders;
    ConvolutionProcessor engine;
    IR_Histogram histogram(&engine);
    EXPECT_FALSE(histogram.isOpaque()) << "only the outline is drawn";
    histogram.setSize(280, 70);
    const auto image = paintAlone(histogram);
    for (const auto& edge : { juce::Point { 0, 35 }, { 1, 35 }, { 140, 0 }, { 140, 69 }, { 279, 35 } })
        EXPECT_GT(image.getPixelAt(edge.x, edge.y).getAlpha(), 0) << edge.toString();
    // Apart from the centre, these points lie two pixels in from an edge: 277 is 279 - 2 and 67 is
    // 69 - 2. The outline may therefore be at most two pixels thick there.
    for (const auto& inside : { juce::Point { 2, 35 }, { 140, 35 }, { 140, 2 }, { 277, 67 } })
        EXPECT_EQ(image.getPixelAt(inside.x, inside.y).getAlpha(), 0) << inside.toString();

    // One short side is enough to draw nothing: the first two sizes fall below eight in one
    // direction only, the last in both.
    for (const auto& size : { juce::Point { 7, 70 }, { 280, 7 }, { 7, 7 } })
    {
        histogram.setSize(size.x, size.y);
        const auto small = paintAlone(histogram);
        for (int y = 0; y < small.getHeight(); ++y)
            for (int x = 0; x < small.getWidth(); ++x)
                ASSERT_EQ(small.getPixelAt(x, y).getAlpha(), 0) << size.toString();
    }
}
