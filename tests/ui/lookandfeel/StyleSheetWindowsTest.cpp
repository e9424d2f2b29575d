/*
 * Checks how a StyleSheet draws window frames, table headers and tree view triangles, and how wide
 * it makes tab buttons. The draw methods are called directly on transparent images, so a pixel
 * left at alpha 0 was not drawn on. Shapes are tested by where their ink lies: a triangle's
 * direction follows from comparing the pixel counts of two parts of its box, which doesn't depend
 * on exact edges. Titles are tested by drawing the expected text the same way and comparing the
 * images.
 */
#include "ui/lookandfeel/LookAndFeelFixture.h"

using namespace LookAndFeelFixture;

namespace
{
// Draws one column as neither hovered nor pressed, so that only the name and the sort flags in
// flags can change the image.
juce::Image headerColumn(StyleSheet& sheet, const juce::String& name, int flags = 0)
{
    juce::TableHeaderComponent header;
    juce::Image image(juce::Image::ARGB, 120, 24, true);
    juce::Graphics g(image);
    sheet.drawTableHeaderColumn(g, header, name, 1, 120, 24, false, false, flags);
    return image;
}
} // namespace

TEST(StyleSheetWindows, TheFrameLineNeedsABorderAndTheResizerIsAFaintTriangle)
{
    StyleSheet sheet;
    juce::Image frame(juce::Image::ARGB, 100, 80, true);
    {
        juce::Graphics g(frame);
        sheet.drawResizableFrame(g, 100, 80, {});
    }
    // An empty border must leave the image untouched; the second pass draws on the same image and
    // relies on that.
    EXPECT_TRUE(isBlank(frame));
    {
        juce::Graphics g(frame);
        sheet.drawResizableFrame(g, 100, 80, juce::BorderSize<int>(4));
    }
    // With a border of 4 the line lies on x 3, the border's innermost pixel; x 1, further out,
    // stays clear.
    EXPECT_EQ(frame.getPixelAt(3, 40), sheet.findColour(StyleSheet::backgroundColorId)); // inside the frame's edge
    EXPECT_EQ(frame.getPixelAt(1, 40).getAlpha(), 0);
    EXPECT_EQ(frame.getPixelAt(50, 40).getAlpha(), 0); // nothing over the content

    juce::Image corner(juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g(corner);
        sheet.drawCornerResizer(g, 20, 20, false, false);
    }
    EXPECT_TRUE(near(corner.getPixelAt(15, 15), sheet.findColour(StyleSheet::textColorId).withAlpha(0.15f), 3));
    EXPECT_EQ(corner.getPixelAt(3, 3).getAlpha(), 0);
    // The triangle stops short of the very corner, so the last pixel is clear as well.
    EXPECT_EQ(corner.getPixelAt(19, 19).getAlpha(), 0);
}

TEST(StyleSheetTableHeader, ColumnTitlesStartInUpperCaseAndUserNameReadsUser)
{
    StyleSheet sheet;
    struct Case
    {
        const char* name;
        const char* shownAs;
    };
    // Only the first letter is raised: \"mixLevel\" keeps its inner capital. \"User_Name\" is
    // matched in either case and replaced as a whole.
    for (const auto& c : { Case { "User_Name", "User" }, Case { "user_name", "User" }, Case { "volume", "Volume" },
                           Case { "mixLevel", "MixLevel" } })
        EXPECT_TRUE(samePixels(headerColumn(sheet, c.name), headerColumn(sheet, c.shownAs))) << c.name;
    EXPECT_FALSE(samePixels(headerColumn(sheet, "volume"), headerColumn(sheet, "Volume2")));
}

TEST(StyleSheetTableHeader, TheSortedColumnPointsUpForwardsAndDownBackwards)
{
    StyleSheet sheet;
    const auto accent = sheet.getPalette().accent;
    const juce::Rectangle<int> upper(96, 0, 12, 12), lower(96, 12, 12, 12); // the triangle's box, x 96..108
    // Without a sort flag no accent colour may appear at the right end, so the pixels counted
    // below come from the triangle alone.
    EXPECT_EQ(countPixels(headerColumn(sheet, "Name"), { 90, 0, 30, 24 }, accent, 0), 0);

    const auto forwards = headerColumn(sheet, "Name", juce::TableHeaderComponent::sortedForwards);
    // A triangle that points up is narrow at the top, so its upper half holds fewer accent pixels
    // than its lower half.
    EXPECT_LT(countPixels(forwards, upper, accent, 2), countPixels(forwards, lower, accent, 2));
    EXPECT_GT(countPixels(forwards, lower, accent, 2), 0);

    const auto backwards = headerColumn(sheet, "Name", juce::TableHeaderComponent::sortedBackwards);
    EXPECT_GT(countPixels(backwards, upper, accent, 2), countPixels(backwards, lower, accent, 2));
}

TEST(StyleSheetTabs, TheBestWidthLiesBetweenTwiceAndEightTimesTheDepthPlusTwenty)
{
    StyleSheet sheet;
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    for (const char* text : { "", "A", "Settings", "A very long tab name that cannot possibly fit the limit" })
    {
        juce::TabBarButton button(text, bar);
        // For a depth of 20 the limits are 2 * 20 + 20 = 60 and 8 * 20 + 20 = 180.
        const auto width = sheet.getTabButtonBestWidth(button, 20);
        EXPECT_GE(width, 60) << text;
        EXPECT_LE(width, 180) << text;
    }
    juce::TabBarButton empty("", bar), longest("A very long tab name that cannot possibly fit the limit", bar);
    // An empty name and an overlong one land exactly on the limits, which shows that the width is
    // clamped and does not merely happen to fall between them.
    EXPECT_EQ(sheet.getTabButtonBestWidth(empty, 20), 60);
    EXPECT_EQ(sheet.getTabButtonBestWidth(longest, 20), 180);
}

TEST(StyleSheetTreeView, TheTrianglePointsDownWhenOpenAndRightWhenClosed)
{
    StyleSheet sheet;
    const auto draw = [&](bool open) {
        juce::Image image(juce::Image::ARGB, 20, 20, true);
        juce::Graphics g(image);
        sheet.drawTreeviewPlusMinusBox(g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::black, open, false);
        return image;
    };
    // Fitted into (2, 5, 16, 10): open is wide at the top, closed is tall at the left.
    const auto open = draw(true), closed = draw(false);
    // Counts pixels above a quarter of full alpha, so that faint antialiased edges don't blur the
    // comparison.
    const auto inked = [](const juce::Image& image, juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt(x, y).getAlpha() > 0x40 ? 1 : 0;
        return n;
    };
    // The box covers y 5 to 15: rows 5 to 7 hold the wide side of an open triangle, rows 12 to 14
    // the part near its tip.
    EXPECT_GT(inked(open, { 0, 5, 20, 3 }), inked(open, { 0, 12, 20, 3 }));
    EXPECT_GT(inked(closed, { 0, 0, 10, 20 }), inked(closed, { 10, 0, 10, 20 }));
    EXPECT_FALSE(isBlank(open));
}
