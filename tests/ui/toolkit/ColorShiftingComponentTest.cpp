#include <gtest/gtest.h>

#include "ui/toolkit/ColorShiftingComponent.h"

namespace
{
juce::Colour shifted(juce::Colour c)
{
    return c.withRotatedHue(0.02f).withMultipliedSaturation(1.01f).withMultipliedBrightness(0.95f);
}
} // namespace

TEST(ColorShiftingComponent, TakesItsParentsColoursTurnedAndDarkenedOnlyWhenTheyMove)
{
    juce::Component parent;
    const juce::Colour base(0xff3060a0), text(0xffe0d0c0);
    parent.setColour(10021, base);
    parent.setColour(10000, base.brighter());
    parent.setColour(10006, text);
    ColorShiftingComponent panel;
    parent.addChildComponent(panel);

    panel.refreshColors();
    EXPECT_EQ(panel.findColour(10021), shifted(base));
    EXPECT_EQ(panel.findColour(10000), shifted(base.brighter()));
    EXPECT_EQ(panel.findColour(juce::Label::textColourId), shifted(text));
    EXPECT_EQ(panel.findColour(juce::TextEditor::highlightColourId), shifted(text).withAlpha(0.4f));
    EXPECT_EQ(panel.findColour(juce::Label::outlineColourId), juce::Colours::transparentBlack);

    // While the parent's scheme stays, a refresh re-derives nothing.
    panel.setColour(10000, juce::Colours::red);
    panel.refreshColors();
    EXPECT_EQ(panel.findColour(10000), juce::Colours::red);

    // A new shift of its own takes effect at the next refresh.
    panel.setBaseColorShift(0.5f, 1.4f);
    panel.refreshColors();
    EXPECT_EQ(panel.findColour(10021),
              base.withRotatedHue(0.5f).withMultipliedSaturation(1.4f).withMultipliedBrightness(0.95f));
    EXPECT_EQ(panel.getHueShift(), 0.5f);

    // Without a parent there is nothing to follow.
    ColorShiftingComponent alone;
    alone.refreshColors();
    EXPECT_FALSE(alone.isColourSpecified(10021));
}
