/*
 * Checks how a StyleSheet draws popup menus and tooltips by calling its draw methods straight on
 * an image, with no menu or tip on screen. Some helpers keep only the pixels; others draw through
 * a RecordingRenderer, so that a test can also read which fills and fonts were used. A tooltip
 * takes two steps: getTooltipBounds() measures the text, then drawTooltip() draws into an image of
 * exactly that size. Each test builds its own StyleSheet, so colours set with buildColors() stay
 * within it.
 */
#include "ui/lookandfeel/LookAndFeelFixture.h"

using namespace LookAndFeelFixture;

namespace
{
juce::Image menuBackground(StyleSheet& sheet, int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    sheet.drawPopupMenuBackground(g, w, h);
    return image;
}

// The colour a menu's background reaches at its far corner, as drawn.
juce::Colour farCorner(StyleSheet& sheet, int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    RecordingRenderer recorder(image);
    {
        juce::Graphics g(recorder);
        sheet.drawPopupMenuBackground(g, w, h);
    }
    // The background is taken to be the first fill recorded, so anything drawn before it would be
    // measured instead. Reading the gradient's last stop gives the exact colour, with no
    // interpolation between pixels.
    const auto& fill = recorder.fills.front();
    EXPECT_TRUE(fill.isGradient());
    return fill.gradient->getColour(fill.gradient->getNumColours() - 1);
}

struct Tooltip
{
    juce::Image image;
    std::vector<juce::Font> fonts;
};

Tooltip tooltip(StyleSheet& sheet, const juce::String& text)
{
    // Only the size of these bounds is used. The large area keeps the tip from being cut, so the
    // image matches what the text asked for.
    const auto bounds = sheet.getTooltipBounds(text, {}, { 0, 0, 1000, 1000 });
    Tooltip tip { juce::Image(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true), {} };
    RecordingRenderer recorder(tip.image);
    {
        juce::Graphics g(recorder);
        sheet.drawTooltip(g, text, bounds.getWidth(), bounds.getHeight());
    }
    tip.fonts = recorder.fonts;
    return tip;
}
} // namespace

TEST(StyleSheetPopupMenu, TheBackgroundHueFollowsTheMenusSize)
{
    StyleSheet sheet;
    // The same size must give the same pixels: the hue depends on the size, not on chance or on
    // the number of draws.
    EXPECT_TRUE(samePixels(menuBackground(sheet, 200, 100), menuBackground(sheet, 200, 100)));
    EXPECT_FALSE(isBlank(menuBackground(sheet, 200, 100)));

    // A saturated base, so that a turn of a few thousandths survives the colours' eight bits.
    sheet.buildColors(juce::Colour::fromHSV(0.3f, 1.0f, 1.0f, 1.0f));
    const auto small = farCorner(sheet, 200, 100), large = farCorner(sheet, 300, 100);
    // 100 pixels more in width turn the hue by 110 / 15000, about 0.0073; the tolerance of 0.001
    // is well below that, so an unchanged hue fails.
    EXPECT_NEAR(large.getHue() - small.getHue(), 100 * 1.1 / 15000.0, 0.001);
    // The wider menu is cut to 200 x 100 so that both images have the same size and only their
    // colours can differ.
    EXPECT_FALSE(
        samePixels(menuBackground(sheet, 200, 100), menuBackground(sheet, 300, 100).getClippedImage({ 200, 100 })));
}

TEST(StyleSheetPopupMenu, ASectionHeaderIsItsNameInTheHeaderTextColourOverThePanel)
{
    StyleSheet sheet;
    juce::Image image(juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g(image);
        sheet.drawPopupMenuSectionHeader(g, { 0, 0, 200, 24 }, "Section");
    }
    // x 190 lies near the right end, past the short name, so it shows the bare panel.
    EXPECT_EQ(image.getPixelAt(190, 12), sheet.findColour(StyleSheet::panelColorId));
    // Glyph edges are blended with the panel; the brightest pixel stands for a fully covered one.
    // This relies on the text being brighter than the panel.
    const auto text = brightestPixel(image, { 12, 0, 100, 20 });
    EXPECT_TRUE(near(
        text,
        sheet.findColour(StyleSheet::panelColorId).overlaidWith(sheet.findColour(juce::PopupMenu::headerTextColourId)),
        3));
}

TEST(StyleSheetTooltip, BoundsSitBelowRightOfThePointerInsideTheArea)
{
    StyleSheet sheet;
    const juce::Rectangle<int> screen(0, 0, 1000, 800);
    const auto free = sheet.getTooltipBounds("A tip", { 100, 100 }, screen);
    // The tip is offset by 12 to the right and 20 down from the pointer: 100 + 12 and 100 + 20.
    EXPECT_EQ(free.getPosition(), juce::Point<int>(112, 120));
    EXPECT_GT(free.getWidth(), 16);
    EXPECT_GT(free.getHeight(), 12);

    struct Case
    {
        juce::Point<int> pointer;
        juce::Rectangle<int> area;
        juce::Rectangle<int> expected;
    };
    // The text is the same in every case, so the size measured here serves for all of them and no
    // font metrics are written into the test. Unclamped, the first case would start at 990 + 12 =
    // 1002, the second at 795 + 20 = 815.
    const auto w = free.getWidth(), h = free.getHeight();
    const Case cases[] = {
        { { 990, 100 }, screen, { 1000 - w, 120, w, h } },           // pushed in from the right
        { { 100, 795 }, screen, { 112, 800 - h, w, h } },            // and from the bottom
        { { 100, 100 }, { 50, 60, 10, 5 }, { 50, 60, 10, 5 } },      // cut to an area smaller than the tip
        { { -500, -500 }, { 20, 30, 1000, 800 }, { 20, 30, w, h } }, // never before the area's start
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheet.getTooltipBounds("A tip", c.pointer, c.area), c.expected) << c.pointer.toString();
}

TEST(StyleSheetTooltip, ATitleLineIsBoldWhiteOverALightGreyBody)
{
    for (const auto& base : bases())
    {
        StyleSheet sheet;
        sheet.buildColors(base.colour);

        // The bold title is the widest line here: measured at 13 pixels alone, the tip would wrap it and push
        // the body out of the box.
        const auto titled = tooltip(sheet, "Title\nBody");
        const auto w = titled.image.getWidth();
        EXPECT_TRUE(near(brightestPixel(titled.image, { 0, 8, w, 12 }), juce::Colours::white, 2)) << base.name;
        const auto bodyText = brightestPixel(titled.image, { 0, 28, w, 10 });
        EXPECT_TRUE(near(bodyText, juce::Colour(0xffd3d3d3), 2)) << base.name << " " << bodyText.toString();
        // Drawing may record more fonts than the two lines need, so title and body are read from
        // the end of the list.
        ASSERT_GE(titled.fonts.size(), 2u);
        const auto title = titled.fonts[titled.fonts.size() - 2], body = titled.fonts.back();
        EXPECT_FLOAT_EQ(title.getHeight(), 14.0f);
        EXPECT_TRUE(title.isBold());
        EXPECT_FLOAT_EQ(body.getHeight(), 12.0f);
        EXPECT_FALSE(body.isBold());

        // Three lines whose middle one is the widest: every line lands inside the tip, the last one too.
        const auto three = tooltip(sheet, "Title\nA much wider middle line\nend");
        // The last line is looked for in a strip from 18 to 4 pixels above the bottom edge; a tip
        // measured too low would leave it empty.
        const auto h = three.image.getHeight();
        EXPECT_TRUE(near(brightestPixel(three.image, { 0, h - 18, 40, 14 }), juce::Colour(0xffd3d3d3), 2)) << base.name;
        ASSERT_EQ(three.fonts.size(), 3u);
        EXPECT_FLOAT_EQ(three.fonts[1].getHeight(), 12.0f);
        EXPECT_FLOAT_EQ(three.fonts[2].getHeight(), 12.0f);

        // Without a line break there is no title: the single line is white like one, but keeps the
        // body's height of 12 and is not bold.
        const auto plain = tooltip(sheet, "One line");
        EXPECT_TRUE(near(brightestPixel(plain.image, plain.image.getBounds()), juce::Colours::white, 2));
        ASSERT_FALSE(plain.fonts.empty());
        EXPECT_FLOAT_EQ(plain.fonts.back().getHeight(), 12.0f);
        EXPECT_FALSE(plain.fonts.back().isBold());
    }
}
