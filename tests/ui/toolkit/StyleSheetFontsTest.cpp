/*
 * Checks which typeface and size the style sheet gives to fonts and widgets. Requests resolve to
 * one of two embedded faces, shared by all sheets, and widget text gets fixed heights and kerning
 * except on buttons, which follow their own height.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/StyleSheet.h"

TEST(StyleSheetFonts, EveryFontResolvesToTheUprightOrTheItalicCut)
{
    StyleSheet sheet;
    const auto& faces = sheet.getTypefaces();
    ASSERT_NE(faces.regular, nullptr);
    ASSERT_NE(faces.italic, nullptr);
    EXPECT_NE(faces.regular, faces.italic);

    struct Case
    {
        const char* name;
        juce::Font font;
        bool italic;
    };
    // Only the italic flag picks the face: bold alone still gives the upright one, and an unknown
    // family name is ignored.
    const Case cases[] = {
        { "bold and italic", juce::Font(14.0f, juce::Font::bold | juce::Font::italic), true },
        { "italic", juce::Font(14.0f, juce::Font::italic), true },
        { "bold", juce::Font(14.0f, juce::Font::bold), false },
        { "plain", juce::Font(14.0f), false },
        { "another family", juce::Font("Some Serif Family", 20.0f, juce::Font::plain), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheet.getTypefaceForFont(c.font), c.italic ? faces.italic : faces.regular) << c.name;

    // The embedded cuts draw, and the italic one leans: its "l" is wider than the upright one.
    auto inkOf = [](const juce::Typeface::Ptr& face) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(juce::Font(face).withHeight(40.0f), "l", 0, 0);
        juce::Path path;
        glyphs.createPath(path);
        return path.getBounds();
    };
    EXPECT_GT(inkOf(faces.regular).getHeight(), 20.0f);
    EXPECT_GT(inkOf(faces.italic).getWidth(), inkOf(faces.regular).getWidth() * 1.5f);
}

TEST(StyleSheetFonts, EverySheetSharesTheSameTwoTypefaces)
{
    StyleSheet first;
    StyleSheet second;
    EXPECT_EQ(second.getTypefaces().regular, first.getTypefaces().regular);
    EXPECT_EQ(second.getTypefaces().italic, first.getTypefaces().italic);
}

TEST(StyleSheetFonts, WidgetFontsAreTwelvePointsWithStandardKerningAndButtonsFollowTheirHeight)
{
    StyleSheet sheet;
    juce::Label label;
    // A height of 30 is set so that the check for 12 proves the label's own font is ignored.
    label.setFont(juce::Font(30.0f));
    juce::ComboBox box;
    for (const auto& font : { sheet.getLabelFont(label), sheet.getComboBoxFont(box), sheet.getPopupMenuFont() })
    {
        EXPECT_EQ(font.getHeight(), 12.0f);
        EXPECT_EQ(font.getExtraKerningFactor(), 0.075f);
    }

    juce::TextButton button;
    struct Case
    {
        int buttonHeight;
        float fontHeight;
    };
    // The cases fit 0.7 of the button height, capped at 16: 30 would give 21 and is cut to 16, 20
    // gives 14 and 10 gives 7.
    for (auto c : { Case { 30, 16.0f }, Case { 20, 14.0f }, Case { 10, 7.0f } })
    {
        const auto font = sheet.getTextButtonFont(button, c.buttonHeight);
        EXPECT_FLOAT_EQ(font.getHeight(), c.fontHeight) << c.buttonHeight;
        EXPECT_EQ(font.getStyleFlags(), juce::Font::plain);
    }

    const auto custom = StyleSheet::getFont({ 18.0f, juce::Font::bold }, 0.2f);
    EXPECT_EQ(custom.getHeight(), 18.0f);
    EXPECT_TRUE(custom.isBold());
    EXPECT_EQ(custom.getExtraKerningFactor(), 0.2f);
}
