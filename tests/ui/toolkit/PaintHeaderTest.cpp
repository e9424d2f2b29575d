/*
 * Paints header strips into off-screen ARGB images and checks single pixels for fill, shading and
 * transparency. A bare component carries the style sheet colours, so expected values come from its
 * constructor. Both painters are also called with a null component.
 */
#include "ui/toolkit/PaintHeader.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

namespace
{
struct Palette : juce::Component
{
    Palette()
    {
        setColour(StyleSheet::headerFillColorId, juce::Colour(0xff204060));
        setColour(StyleSheet::headerTextColorId, juce::Colours::white);
        setColour(StyleSheet::raisedColorId, juce::Colour(0xffc08040));
        setColour(StyleSheet::panelColorId, juce::Colour(0xff102030));
        setColour(StyleSheet::textColorId, juce::Colour(0xff00ff00));
        setColour(StyleSheet::textAccent25ColorId, juce::Colours::white);
    }
};

juce::Image blank(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }
} // namespace

TEST(PaintHeader, ABoxTitleIsARoundedStripInTheHeaderFill)
{
    Palette c;
    auto image = blank(120, 17);
    {
        // The Graphics lives in its own block, so drawing has ended before pixels are read.
        juce::Graphics g(image);
        paintHeader(g, &c, "controls", { 0.0f, 0.0f, 120.0f, 17.0f }, false);
    }
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "the corners are rounded off";
    EXPECT_EQ(image.getPixelAt(5, 8), juce::Colour(0xff204060)) << "left of the narrowed title box";
    EXPECT_EQ(image.getPixelAt(115, 8), juce::Colour(0xff204060));
}

TEST(PaintHeader, ASectionTitleShadesFromItsTopCentreAndUnderlinesTheViewBelow)
{
    Palette c;
    auto image = blank(200, 20);
    {
        juce::Graphics g(image);
        paintHeader2(g, &c, "detector", { 0.0f, 0.0f, 200.0f, 12.0f });
    }
    // x = 100 is the middle of the 200 px strip. The raised colour has red 0xc0 = 192, which
    // passes 150, and the panel colour has 0x10 = 16, which stays under 40.
    const auto centreTop = image.getPixelAt(100, 0), leftTop = image.getPixelAt(0, 0);
    EXPECT_GT(centreTop.getRed(), 150) << "the raised colour at the top centre";
    EXPECT_LT(leftTop.getRed(), 40) << "the panel colour at the left";
    // The strip fills rows 0 to 11, so row 12 is the first one beneath it.
    EXPECT_GT(image.getPixelAt(3, 12).getGreen(), 40) << "the line along the bottom edge";
    EXPECT_EQ(image.getPixelAt(3, 15).getAlpha(), 0) << "nothing below the strip";

    juce::Graphics g(image);
    // These calls pass by returning; nothing is compared afterwards.
    paintHeader(g, nullptr, "x", { 0.0f, 0.0f, 10.0f, 10.0f }, true);
    paintHeader2(g, nullptr, "x", { 0.0f, 0.0f, 10.0f, 10.0f });
}
