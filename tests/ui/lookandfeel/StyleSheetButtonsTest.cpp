/*
 * Checks how the style sheet draws scrollbars and text, toggle and drawable buttons. Most tests
 * paint a widget off the screen and compare it with a reference: the shared button background
 * alone, a colour worked out from the sheet, or the same widget in its other state. The hue test
 * reads the recorded fill instead, because pixels are too coarse for it. In each test the sheet is
 * declared before the widgets and so outlives them.
 */
#include "ui/lookandfeel/LookAndFeelFixture.h"
#include "ui/toolkit/ButtonPainter.h"

using namespace LookAndFeelFixture;

namespace
{
juce::Image scrollbar(StyleSheet& sheet, int thumbStart, int thumbSize)
{
    juce::ScrollBar bar(true);
    const StyledComponent styled(bar, sheet);
    bar.setBounds(0, 0, 10, 100);
    juce::Image image(juce::Image::ARGB, 10, 100, true);
    juce::Graphics g(image);
    // Calls the routine directly, so the test picks the thumb's start and size instead of leaving
    // them to the bar's own layout.
    sheet.drawScrollbar(g, bar, 0, 0, 10, 100, true, thumbStart, thumbSize, false, false);
    return image;
}

juce::Image backgroundOnly(juce::Button& button)
{
    juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g(image);
    // Uses the button's current toggle state and no mouse state, to match what painting an
    // untouched button gives; any difference between the two images is then what was drawn over
    // the background.
    paintAsButton(g, button, false, false, button.getToggleState());
    return image;
}
} // namespace

TEST(StyleSheetScrollbar, AThumbOfNoSizeLeavesOnlyTheSlot)
{
    StyleSheet sheet;
    EXPECT_EQ(sheet.getDefaultScrollbarWidth(), 10);

    // The thumb covers rows 30 to 70, so the pixel at row 50 lies in its middle.
    const auto withThumb = scrollbar(sheet, 30, 40);
    EXPECT_TRUE(near(withThumb.getPixelAt(4, 50), sheet.findColour(juce::ScrollBar::thumbColourId), 4));

    const auto slotOnly = scrollbar(sheet, 30, 0);
    EXPECT_GT(slotOnly.getPixelAt(8, 50).getAlpha(), 0); // the slot's shade along its far side
    // 0x19 is 25, about a tenth of full alpha: the slot may shade the surface but nothing as solid
    // as a thumb may remain.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_LE(slotOnly.getPixelAt(x, y).getAlpha(), 0x19) << x << "," << y;
}

TEST(StyleSheetButtons, TextNeedsTwelvePixelsEachWayOverTheSharedBackground)
{
    struct Case
    {
        int w, h;
        bool showsText;
    };
    // Eleven pixels either way hides the text however large the other side is; a height of 12
    // brings it back.
    for (const auto& base : bases())
        for (const auto& c : { Case { 80, 11, false }, Case { 11, 30, false }, Case { 80, 12, true } })
        {
            StyleSheet sheet;
            sheet.buildColors(base.colour);
            juce::TextButton button("Hello");
            const StyledComponent styled(button, sheet);
            button.setToggleState(true, juce::dontSendNotification);
            button.setBounds(0, 0, c.w, c.h);
            EXPECT_EQ(! samePixels(paint(button), backgroundOnly(button)), c.showsText)
                << base.name << " " << c.w << "x" << c.h;
        }
}

TEST(StyleSheetButtons, TextHueDriftsWithThePositionInTheParent)
{
    // A saturated base, so that a hue turn of 0.01 is larger than the eight-bit steps of the colour.
    StyleSheet sheet;
    sheet.buildColors(juce::Colour::fromHSV(0.6f, 1.0f, 0.6f, 1.0f));
    juce::Component parent;
    const StyledComponent styled(parent, sheet);
    juce::TextButton left("W"), right("W");
    for (auto* b : { &left, &right })
    {
        b->setToggleState(true, juce::dontSendNotification);
        parent.addAndMakeVisible(b);
    }
    // The buttons differ only in their x, by 150 pixels, and that distance should turn the hue by
    // 0.01.
    left.setBounds(0, 0, 60, 30);
    right.setBounds(150, 0, 60, 30);

    const auto hueOf = [](juce::TextButton& b) {
        juce::Image image(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        RecordingRenderer recorder(image);
        juce::Graphics g(recorder);
        b.getLookAndFeel().drawButtonText(g, b, false, false);
        // Only the text routine has drawn on this recorder, so the last fill is the text's. The
        // hue is read from it before any rounding to pixels.
        return recorder.fills.back().colour.getHue();
    };
    EXPECT_NEAR(hueOf(right) - hueOf(left), 0.01f, 0.003f);
}

TEST(StyleSheetButtons, ToggleIsGoldWhenOnAndFadedTextWhenOffInTheSameShape)
{
    for (const auto& base : bases())
    {
        StyleSheet sheet;
        sheet.buildColors(base.colour);
        juce::ToggleButton toggle("Sync");
        const StyledComponent styled(toggle, sheet);
        toggle.setBounds(0, 0, 80, 20);

        toggle.setToggleState(true, juce::dontSendNotification);
        const auto on = paint(toggle);
        toggle.setToggleState(false, juce::dontSendNotification);
        const auto off = paint(toggle);

        EXPECT_TRUE(near(strongestPixel(on, on.getBounds()), juce::Colour(0xffffd700), 2)) << base.name;
        // An alpha of 0.33 is about 84 of 255. Image pixels are stored multiplied by alpha, so one
        // stored step is about three steps of colour here, hence the wider tolerance of 5.
        const auto faded = sheet.findColour(StyleSheet::textColorId).withAlpha(0.33f).withMultipliedSaturation(0.5f);
        EXPECT_TRUE(near(strongestPixel(off, off.getBounds()), faded, 5))
            << base.name << " " << strongestPixel(off, off.getBounds()).toString() << " " << faded.toString();

        // Only the colour changes: what is blank stays blank, and what is drawn stays drawn.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x)
            {
                // A faint edge pixel may round away when faded: an alpha of 7 comes to about 2 at
                // 0.33. Such pixels, below 8 when on, may therefore be blank when off.
                const auto onAlpha = on.getPixelAt(x, y).getAlpha(), offAlpha = off.getPixelAt(x, y).getAlpha();
                ASSERT_TRUE(onAlpha == 0 ? offAlpha == 0 : (onAlpha < 8 || offAlpha > 0))
                    << base.name << " " << x << "," << y;
            }
    }
}

TEST(StyleSheetButtons, DrawableButtonsGetTheSharedBackgroundWithTheirToggleState)
{
    StyleSheet sheet;
    juce::DrawableButton button("icon", juce::DrawableButton::ImageFitted);
    const StyledComponent styled(button, sheet);
    button.setBounds(0, 0, 40, 30);
    for (bool on : { false, true })
    {
        // The button is given no image, so its whole painting should equal the background in both
        // states.
        button.setToggleState(on, juce::dontSendNotification);
        EXPECT_TRUE(samePixels(paint(button), backgroundOnly(button))) << on;
    }
}
