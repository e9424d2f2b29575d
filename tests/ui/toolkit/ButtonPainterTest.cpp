/*
 * Paints a bare component as a button into a transparent image and checks the pixels against the
 * colour, state and property rules of paintAsButton(). Most checks read one column in the middle,
 * away from the rounded corners, and recover the vertical fade from two of its rows. Others
 * compare two complete pictures, which lets one state be checked against another without knowing
 * the exact pixel values.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/ButtonPainter.h"

namespace
{
constexpr int width = 40, height = 20;
const juce::Colour opaqueGrey(0xff808080);

// A button-sized component in the given colours, painted off the screen.
struct Button
{
    Button(juce::Colour off, juce::Colour on = juce::Colours::transparentBlack)
    {
        component.setBounds(0, 0, width, height);
        component.setColour(juce::TextButton::buttonColourId, off);
        component.setColour(juce::TextButton::buttonOnColourId, on);
    }

    juce::Image paint(bool over = false, bool down = false, bool on = false)
    {
        // The image starts fully transparent, so the alpha read back comes from the button's
        // painting alone.
        juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g(image);
        paintAsButton(g, component, over, down, on);
        return image;
    }

    juce::Component component;
};

int alphaAt(const juce::Image& image, int y) { return image.getPixelAt(width / 2, y).getAlpha(); }

// The fade is a straight line in y: where it starts at the top edge and where it reaches nothing, from two
// rows in the middle (pixel centres at y + 0.5).
struct Fade
{
    float topAlpha, zeroAtY;
};
// Extends the line through rows 4 and 14 to both ends. For a fade from 115 to 0 over 20 rows they
// hold about 89 and 32: the slope is -5.7, the top 89 + 5.7 x 4.5 = 114.7 and the zero near 20.1.
// The two rows must differ, since a slope of 0 would be divided by.
Fade fadeOf(const juce::Image& image)
{
    constexpr int upper = 4, lower = 14;
    const auto slope = static_cast<float>(alphaAt(image, lower) - alphaAt(image, upper)) / (lower - upper);
    const auto top = static_cast<float>(alphaAt(image, upper)) - slope * (upper + 0.5f);
    return { top, -top / slope };
}

// The loops follow the size of the first image, so both must be equally large.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST(PaintAsButton, ComponentsUnderTenPixelsEitherWayAreLeftUntouched)
{
    for (auto size : { juce::Point<int>(9, height), juce::Point<int>(width, 9) })
    {
        Button button(opaqueGrey, opaqueGrey);
        button.component.setSize(size.x, size.y);
        // The image keeps the full button size while the component is 9 pixels in one direction.
        // The red pixel at (4, 4) lies inside both small sizes, so any painting would show there,
        // even with each state flag set.
        juce::Image image(juce::Image::ARGB, width, height, true);
        image.clear(image.getBounds(), juce::Colours::red);
        juce::Graphics g(image);
        paintAsButton(g, button.component, true, true, true);
        EXPECT_EQ(image.getPixelAt(4, 4), juce::Colours::red) << size.toString();
    }
}

TEST(PaintAsButton, AnOpaqueColourFadesFromAlphaPoint45AtTheTopToNothingAtTheBottom)
{
    Button button(opaqueGrey);
    const auto image = button.paint();

    const auto fade = fadeOf(image);
    // 0x73 is 115, which is 0.45 of 255 rounded.
    EXPECT_NEAR(fade.topAlpha, 0x73, 2.0f);
    EXPECT_NEAR(fade.zeroAtY, height, 0.5f);
    EXPECT_EQ(alphaAt(image, 0), 0); // the face is inset by a pixel
    EXPECT_GE(alphaAt(image, 1), alphaAt(image, 2));
    EXPECT_LE(alphaAt(image, height - 2), 0x0c);

    // A colour already fainter than the cap keeps its own alpha.
    Button faint(opaqueGrey.withAlpha(0.2f));
    EXPECT_NEAR(fadeOf(faint.paint()).topAlpha, 0.2f * 255.0f, 2.0f);
}

TEST(PaintAsButton, SquareFillsTheCornerThatTheRoundedFaceLeavesClear)
{
    Button button(opaqueGrey);
    EXPECT_EQ(button.paint().getPixelAt(1, 1).getAlpha(), 0);

    button.component.getProperties().set(ButtonProperties::square, true);
    EXPECT_GT(button.paint().getPixelAt(1, 1).getAlpha(), 0x60);

    // Setting the property to false must act like leaving it out, so its value counts and not just
    // its presence.
    button.component.getProperties().set(ButtonProperties::square, false);
    EXPECT_EQ(button.paint().getPixelAt(1, 1).getAlpha(), 0);
}

TEST(PaintAsButton, TheOffColourIsSoftenedWhileTheOnColourAndAlwaysOnAreNot)
{
    Button button(juce::Colours::red, juce::Colours::blue);
    const auto off = button.paint().getPixelAt(width / 2, 5);
    EXPECT_NEAR(off.getSaturation(), 0.33f, 0.02f);
    EXPECT_NEAR(off.getHue(), 0.0f, 0.01f);

    const auto on = button.paint(false, false, true).getPixelAt(width / 2, 5);
    EXPECT_GT(on.getSaturation(), 0.95f);
    EXPECT_NEAR(on.getHue(), juce::Colours::blue.getHue(), 0.01f);

    // An empty value is enough here: the presence of alwaysOn makes the off state paint exactly
    // like the on state.
    button.component.getProperties().set(ButtonProperties::alwaysOn, juce::var());
    EXPECT_TRUE(samePixels(button.paint(), button.paint(false, false, true)));
}

TEST(PaintAsButton, HoverAndPressBrightenByPoint2OnAndOffAlike)
{
    // Its saturation is 32 / 112, about 0.29, under the 0.33 to which the off colour is softened.
    // Brightening can therefore be compared in both states without the softening getting in
    // between.
    const auto colour = juce::Colour(0xff506070); // below the off colour's saturation limit
    for (bool on : { false, true })
    {
        Button plain(colour, colour), brighter(colour.brighter(0.2f), colour.brighter(0.2f));
        const auto expected = brighter.paint(false, false, on);
        EXPECT_TRUE(samePixels(plain.paint(true, false, on), expected)) << "over, on " << on;
        EXPECT_TRUE(samePixels(plain.paint(false, true, on), expected)) << "down, on " << on;
        EXPECT_FALSE(samePixels(plain.paint(false, false, on), expected)) << "on " << on;
    }
}

TEST(PaintAsButton, DisabledDrawsAThirdOfTheAlphaAtAQuarterOfTheBrightness)
{
    Button enabled(opaqueGrey), disabled(opaqueGrey);
    disabled.component.setEnabled(false);
    const auto bright = enabled.paint(), dim = disabled.paint();

    // 0x54 is 84, about 0.33 of 255. It replaces the usual 0.45 cap and is not a third of it.
    EXPECT_NEAR(fadeOf(dim).topAlpha, 0x54, 2.0f);
    const auto row = 4;
    // Pixel colours are read back with the alpha divided out, so brightness can be compared
    // although the two pictures differ in alpha.
    EXPECT_NEAR(dim.getPixelAt(width / 2, row).getBrightness(),
                bright.getPixelAt(width / 2, row).getBrightness() * 0.25f, 0.02f);
}
