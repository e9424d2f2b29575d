/*
 * Checks the colours that the style sheet derives from one base colour. Building a palette from a
 * base fills both the sheet's own colour ids and those of JUCE's widgets, and the tests read them
 * back through findColour or look at the palette directly. They cover light and dark bases, grey
 * bases, fixed colours, rebuilding, and what a new sheet starts with.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/StyleSheet.h"

namespace
{
struct Base
{
    const char* name;
    juce::Colour colour;
    bool light;
};

// The main processor's colour, the default, the edges of the brightness range and the two sides of the
// point where the palette turns light. A brightness of 0.5 rounds to 128/255 in eight bits.
const Base bases[] = {
    { "seagreen at 0.12", juce::Colours::seagreen.withBrightness(0.12f), false },
    { "default", StyleSheet::defaultBaseColour(), false },
    { "grey", juce::Colour(0xff808080), true },
    { "just below half", juce::Colour(0xff7f7f7f), false },
    { "white", juce::Colours::white, true },
    { "black", juce::Colours::black, false },
    { "brightness 0.5", juce::Colour::fromHSV(0.6f, 0.5f, 0.5f, 1.0f), true },
};

// Every id the sheet publishes, system and JUCE widget ids alike, with the colour it holds.
std::map<int, juce::uint32> publishedColours(const StyleSheet& sheet)
{
    std::map<int, juce::uint32> colours;
    for (int id = StyleSheet::backgroundColorId; id <= StyleSheet::deepBackgroundColorId; ++id)
        if (sheet.isColourSpecified(id))
            colours[id] = sheet.findColour(id).getARGB();
    // The list supplies only the ids here; the colours are read from the sheet, so the map shows
    // what was really published.
    for (const auto& w : StyleSheet::widgetColours(sheet.getPalette(), {}))
        colours[w.id] = sheet.findColour(w.id).getARGB();
    return colours;
}
} // namespace

TEST(StyleSheetPalette, TextIsAlwaysNearWhiteAtAlphaPoint9AndTheBranchFollowsTheBaseBrightness)
{
    StyleSheet sheet;
    for (const auto& base : bases)
    {
        SCOPED_TRACE(base.name);
        sheet.buildColors(base.colour);
        const auto text = sheet.findColour(StyleSheet::textColorId);
        // An alpha of 0.9 is 229.5 of 255, which rounds to 230 or 0xe6; the tolerance of 1 allows
        // for rounding either way.
        EXPECT_NEAR(text.getAlpha(), 0xe6, 1);
        EXPECT_NEAR(text.getLightness(), 0.95f, 0.01f);
        EXPECT_EQ(sheet.findColour(StyleSheet::secondTextColorId), text);

        // A light base sinks its recessed surfaces far below the background, a dark one a little.
        const auto background = sheet.findColour(StyleSheet::backgroundColorId).getBrightness();
        const auto deep = sheet.findColour(StyleSheet::deepBackgroundColorId).getBrightness();
        // With a background brightness of 0.5, a light base would give 0.15 here and a dark one
        // 0.4.
        EXPECT_NEAR(deep, background * (base.light ? 0.3f : 0.8f), 0.01f);

        // The base's alpha plays no part.
        const auto opaque = StyleSheet::buildPalette(base.colour).asArray();
        const auto transparent = StyleSheet::buildPalette(base.colour.withAlpha(0.0f)).asArray();
        for (size_t i = 0; i < opaque.size(); ++i)
            EXPECT_EQ(transparent[i], opaque[i]) << "field " << i;
    }
}

TEST(StyleSheetPalette, SeagreenBackgroundIsDimAndTurnedFromTheBaseHue)
{
    const auto base = juce::Colours::seagreen.withBrightness(0.12f);
    StyleSheet sheet;
    sheet.buildColors(base);
    const auto background = sheet.findColour(StyleSheet::backgroundColorId);
    EXPECT_NEAR(background.getBrightness(), 0.136f, 0.005f);
    // Hue is a fraction of a full turn, so 0.04 is about 14 degrees.
    EXPECT_NEAR(background.getHue(), base.getHue() + 0.04f, 0.01f);
    EXPECT_EQ(sheet.findColour(StyleSheet::baseColorId), base);
}

TEST(StyleSheetPalette, AGreyBaseGetsAHalfSaturatedComplementaryAccentTingedWithGoldenrod)
{
    const juce::Colour grey(0xff808080);
    const auto expected =
        juce::Colour::fromHSV(grey.getHue() + 0.5f, 0.5f, 0.8f, 1.0f).interpolatedWith(juce::Colours::goldenrod, 0.15f);
    const auto accent = StyleSheet::buildPalette(grey).accent;
    EXPECT_NEAR(accent.getRed(), expected.getRed(), 1);
    EXPECT_NEAR(accent.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR(accent.getBlue(), expected.getBlue(), 1);

    // For a coloured base that is what turning its hue half round gives, within rounding.
    for (auto coloured : { juce::Colours::seagreen.withBrightness(0.12f), juce::Colour(0xff2050d0) })
    {
        const auto turned = coloured.withRotatedHue(0.5f)
                                .withSaturation(juce::jlimit(0.5f, 1.0f, coloured.getSaturation()))
                                .withBrightness(0.8f)
                                .interpolatedWith(juce::Colours::goldenrod, 0.15f);
        const auto built = StyleSheet::buildPalette(coloured).accent;
        EXPECT_NEAR(built.getRed(), turned.getRed(), 1);
        EXPECT_NEAR(built.getGreen(), turned.getGreen(), 1);
        EXPECT_NEAR(built.getBlue(), turned.getBlue(), 1);
    }

    // The surfaces stay grey.
    const auto p = StyleSheet::buildPalette(grey);
    // Compared exactly: a hue shift must not tint a surface whose base has no saturation.
    for (auto surface : { p.background, p.deepBackground, p.panel, p.raised, p.outline })
        EXPECT_EQ(surface.getSaturation(), 0.0f);
}

TEST(StyleSheetPalette, FixedIdsHoldTheirNamedColoursAndTheGapsStayUnset)
{
    StyleSheet sheet;
    sheet.buildColors(juce::Colours::seagreen.withBrightness(0.12f));
    const std::pair<int, juce::Colour> named[] = {
        { StyleSheet::redColorId, juce::Colour(0xffff0000) },
        { StyleSheet::greenColorId, juce::Colour(0xff008000) },
        { StyleSheet::blueColorId, juce::Colour(0xff0000ff) },
        { StyleSheet::greyColorId, juce::Colour(0xff808080) },
        { StyleSheet::yellowColorId, juce::Colour(0xffffff00) },
        { StyleSheet::lightBlueColorId, juce::Colour(0xffadd8e6) },
        { StyleSheet::orangeRedColorId, juce::Colour(0xffff4500) },
        { StyleSheet::whiteColorId, juce::Colour(0xffffffff) },
    };
    for (const auto& [id, colour] : named)
        EXPECT_EQ(sheet.findColour(id), colour) << id;

    // Eight-bit alpha cannot hold 0.15 exactly: 38/255 is 0.149, which the tolerance allows.
    EXPECT_NEAR(sheet.findColour(StyleSheet::headerFillColorId).getFloatAlpha(), 0.15f, 0.003f);
    EXPECT_NEAR(sheet.findColour(StyleSheet::headerTextColorId).getLightness(), 0.9f, 0.01f);

    // These ids lie among the published ones but must stay unset, so giving one of them a colour
    // breaks this test.
    for (int gap : { 10003, 10004, 10011, 10012, 10013, 10014, 10015, 10016, 10018, 10019, 10022 })
        EXPECT_FALSE(sheet.isColourSpecified(gap)) << gap;
}

TEST(StyleSheetPalette, JuceWidgetsTakeTheirColoursFromThePalette)
{
    StyleSheet sheet;
    sheet.buildColors(juce::Colours::white);
    EXPECT_EQ(sheet.findColour(juce::ResizableWindow::backgroundColourId), sheet.findColour(StyleSheet::raisedColorId));
    EXPECT_EQ(sheet.findColour(juce::TreeView::backgroundColourId), sheet.findColour(StyleSheet::panelColorId));
    // The menu background is the one here that is not a plain copy, as its alpha is lowered to
    // 0.99.
    EXPECT_EQ(sheet.findColour(juce::PopupMenu::backgroundColourId),
              sheet.findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.99f));
    EXPECT_EQ(sheet.findColour(juce::HyperlinkButton::textColourId), sheet.findColour(StyleSheet::linkColorId));
}

TEST(StyleSheetPalette, RebuildingFromTheSameColourChangesNothing)
{
    StyleSheet sheet;
    const auto base = juce::Colour::fromHSV(0.8f, 0.7f, 0.3f, 1.0f);
    sheet.buildColors(base);
    // Taken after a first build from the same base, so any drift caused by building on top of
    // earlier results would show in the second map.
    const auto first = publishedColours(sheet);
    sheet.buildColors(base);
    EXPECT_EQ(publishedColours(sheet), first);
    // Keeps the comparison from passing on two nearly empty maps.
    EXPECT_GT(first.size(), 90u);
}

TEST(StyleSheetPalette, WidgetColoursComeFromTheStoredPaletteNotFromOverriddenIds)
{
    StyleSheet sheet;
    const auto background = sheet.getPalette().background;
    EXPECT_EQ(sheet.findColour(juce::TextEditor::backgroundColourId), background);

    // Overrides the published id but not the stored palette. If the refresh read its colours back
    // through the ids, the text editor would turn red.
    sheet.setColour(StyleSheet::backgroundColorId, juce::Colours::red);
    sheet.refreshComponentColors();
    EXPECT_EQ(sheet.findColour(juce::TextEditor::backgroundColourId), background);
}

TEST(StyleSheetPalette, ANewSheetIsBuiltFromTheDefaultBase)
{
    StyleSheet sheet;
    // The comparison is exact and each step rounds to eight bits, so brightness has to be set
    // before saturation, as here.
    EXPECT_EQ(StyleSheet::defaultBaseColour(), juce::Colours::skyblue.withBrightness(0.1f).withSaturation(0.25f));
    EXPECT_EQ(sheet.findColour(StyleSheet::baseColorId), StyleSheet::defaultBaseColour());
    EXPECT_EQ(sheet.getContrast(), 0.0f);
    EXPECT_EQ(sheet.getSaturation(), 0.0f);
}
