/*
 * Checks how a PluginContainer surrounds a component it is given: a margin on each side, a resizer
 * in the bottom right corner, size limits and a shaded background. The first test needs geometry
 * alone and drives the sizing both ways, from content to frame and from frame to content. The
 * second paints into an off-screen image and compares pixels with the style sheet's panel colour.
 */
#include <gtest/gtest.h>

#include "ui/plugins/PluginContainer.h"
#include "ui/toolkit/StyleSheet.h"

TEST(PluginContainer, FramesItsContentWithAMarginAndACornerResizer)
{
    juce::Component content;
    content.setSize(400, 300);
    PluginContainer frame(&content);

    // The margin is 10 px on each side, so 400 + 2 * 10 = 420 and 300 + 2 * 10 = 320.
    EXPECT_EQ(frame.getWidth(), 420);
    EXPECT_EQ(frame.getHeight(), 320);
    EXPECT_EQ(content.getParentComponent(), &frame);
    EXPECT_TRUE(content.isVisible());
    EXPECT_FALSE(frame.getWantsKeyboardFocus());
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(10, 10, 400, 300));

    // Once built, the frame sets the content's size: 700 - 20 = 680 and 500 - 20 = 480.
    frame.setSize(700, 500);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(10, 10, 680, 480));
    ASSERT_EQ(frame.getNumChildComponents(), 2);
    auto* resizer = frame.getChildComponent(1);
    EXPECT_NE(dynamic_cast<juce::ResizableCornerComponent*>(resizer), nullptr);
    EXPECT_EQ(resizer->getBounds(), juce::Rectangle<int>(680, 480, 20, 20));

    const auto& limits = frame.getConstrainer();
    EXPECT_EQ(limits.getMinimumWidth(), 300);
    EXPECT_EQ(limits.getMinimumHeight(), 200);
    EXPECT_EQ(limits.getMaximumWidth(), 1200);
    EXPECT_EQ(limits.getMaximumHeight(), 1000);
}

TEST(PluginContainer, PaintsAPanelShadedDownwardsInThePaletteColours)
{
    StyleSheet sheet;
    juce::Component content;
    content.setSize(280, 180);
    PluginContainer frame(&content);
    frame.setLookAndFeel(&sheet);
    frame.removeChildComponent(&content); // only the frame's own painting

    // The image starts fully transparent, so an alpha of 0 later means that nothing was painted
    // there.
    juce::Image image(juce::Image::ARGB, frame.getWidth(), frame.getHeight(), true);
    {
        juce::Graphics g(image);
        frame.paint(g);
    }
    frame.setLookAndFeel(nullptr);

    const auto panel = sheet.findColour(StyleSheet::backgroundColorId);
    // Rows 3 and 196 of the 200 px high frame sit just inside its two edges, where the shading
    // differs most.
    const auto top = image.getPixelAt(frame.getWidth() / 2, 3);
    const auto bottom = image.getPixelAt(frame.getWidth() / 2, frame.getHeight() - 4);
    EXPECT_NEAR(top.getBrightness(), panel.getBrightness(), 0.03f);
    EXPECT_LT(bottom.getBrightness(), top.getBrightness() * 0.85f);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);                    // rounded corners stay clear
    EXPECT_GT(image.getPixelAt(frame.getWidth() / 2, 0).getAlpha(), 0); // the outline
}
