/*
 * Checks how a component gets its colours by two routes: following its parent through a hue,
 * saturation and brightness shift, and copying a palette handed to it. On the first route, colours
 * set on the parent reach the child at a refresh, which compares the parent's scheme with what it
 * last saw. On the second, the palette's colours are stored under the style ids and the widget
 * colours are worked out from them, with or without a parent.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The shift expected of a panel whose own shift was not set. The comparisons are exact, so the
// factors and their order must match the component's: a small hue turn, then slightly more
// saturation, then 5% less brightness.
juce::Colour shifted(juce::Colour c)
{
    return c.withRotatedHue(0.02f).withMultipliedSaturation(1.01f).withMultipliedBrightness(0.95f);
}
} // namespace

TEST(ColorShiftingComponent, TakesItsParentsColoursTurnedAndDarkenedOnlyWhenTheyMove)
{
    juce::Component parent;
    const juce::Colour base(0xff3060a0), text(0xffe0d0c0);
    // The two ids get different colours, so a panel that mixed them up would fail.
    parent.setColour(10021, base);
    parent.setColour(10000, base.brighter());
    parent.setColour(10006, text);
    ColorShiftingComponent panel;
    // The parent link is what the refresh follows; the panel can stay invisible.
    parent.addChildComponent(panel);

    panel.refreshColors();
    EXPECT_EQ(panel.findColour(10021), shifted(base));
    EXPECT_EQ(panel.findColour(10000), shifted(base.brighter()));
    EXPECT_EQ(panel.findColour(juce::Label::textColourId), shifted(text));
    EXPECT_EQ(panel.findColour(juce::TextEditor::highlightColourId), shifted(text).withAlpha(0.4f));
    EXPECT_EQ(panel.findColour(juce::Label::outlineColourId), juce::Colours::transparentBlack);

    // While the parent's scheme stays, a refresh re-derives nothing.
    panel.setColour(10000, juce::Colours::red);
    // Red survives because the parent's colours are the same as at the last refresh. Deriving
    // again would have put the shifted colour back.
    panel.refreshColors();
    EXPECT_EQ(panel.findColour(10000), juce::Colours::red);

    // A new shift of its own takes effect at the next refresh.
    panel.setBaseColorShift(0.5f, 1.4f);
    panel.refreshColors();
    // The expected colour starts from the parent's base, not from the panel's earlier result, so
    // shifts do not pile up. Brightness keeps its 0.95, as the call sets hue and saturation alone.
    EXPECT_EQ(panel.findColour(10021),
              base.withRotatedHue(0.5f).withMultipliedSaturation(1.4f).withMultipliedBrightness(0.95f));
    EXPECT_EQ(panel.getHueShift(), 0.5f);

    // Without a parent there is nothing to follow.
    ColorShiftingComponent alone;
    alone.refreshColors();
    // findColour would fall back to the look and feel and return some colour anyway, so the test
    // asks whether one was set on the component itself.
    EXPECT_FALSE(alone.isColourSpecified(10021));
}

TEST(ColorShiftingComponent, CopyPaletteTakesAPalettesColoursAndDerivesItsWidgetsFromThem)
{
    StyleSheet::ColorPalette palette;
    float i = 0.0f;
    // Hue runs from 0 to 14/15 and brightness from 0.3 to about 0.77, so a field copied to the
    // wrong id shows up as a mismatch.
    for (auto* field :
         { &palette.seed, &palette.base, &palette.background, &palette.deepBackground, &palette.panel, &palette.raised,
           &palette.outline, &palette.accent, &palette.text, &palette.secondText, &palette.textAccent25,
           &palette.textAccent50, &palette.textAccent75, &palette.textCopy, &palette.raisedCopy })
    {
        *field = juce::Colour::fromHSV(i / 15.0f, 0.6f, 0.3f + i / 30.0f, 1.0f); // fifteen distinct colours
        i += 1.0f;
    }

    juce::Component parent;
    // Orange is not in the palette, so a widget colour taken from the parent would be noticed.
    parent.setColour(StyleSheet::textColorId, juce::Colours::orange);
    parent.setColour(StyleSheet::backgroundColorId, juce::Colours::orange);
    ColorShiftingComponent panel;
    parent.addChildComponent(panel);
    // The palette has an accent too, but copying must leave the panel's own accent alone.
    panel.setColour(StyleSheet::accentColorId, juce::Colours::pink);
    panel.copyPalette(palette);

    const std::pair<int, juce::Colour> copied[] = {
        { StyleSheet::baseColorId, palette.base },
        { StyleSheet::panelColorId, palette.panel },
        { StyleSheet::raisedColorId, palette.raised },
        { StyleSheet::backgroundColorId, palette.background },
        { StyleSheet::outlineColorId, palette.outline },
        { StyleSheet::deepBackgroundColorId, palette.deepBackground },
        { StyleSheet::textColorId, palette.text },
        { StyleSheet::secondTextColorId, palette.secondText },
        { StyleSheet::textAccent25ColorId, palette.textAccent25 },
        { StyleSheet::textAccent50ColorId, palette.textAccent50 },
        { StyleSheet::textAccent75ColorId, palette.textAccent75 },
    };
    for (const auto& [id, colour] : copied)
        EXPECT_EQ(panel.findColour(id), colour) << id;
    EXPECT_EQ(panel.findColour(StyleSheet::accentColorId), juce::Colours::pink);

    // The widgets follow the copied colours, not the parent's.
    EXPECT_EQ(panel.findColour(juce::Label::textColourId), palette.text);
    EXPECT_EQ(panel.findColour(juce::TextEditor::backgroundColourId), palette.background);
    EXPECT_EQ(panel.findColour(juce::TextEditor::highlightedTextColourId), palette.secondText);
    EXPECT_EQ(panel.findColour(juce::TextEditor::outlineColourId), palette.raised);
    EXPECT_EQ(panel.findColour(juce::ListBox::backgroundColourId), palette.deepBackground);
    EXPECT_EQ(panel.findColour(juce::Slider::thumbColourId), palette.background.withBrightness(0.8f));

    // Without a parent it works the same.
    ColorShiftingComponent alone;
    alone.copyPalette(palette);
    EXPECT_EQ(alone.findColour(juce::Label::textColourId), palette.text);
}
