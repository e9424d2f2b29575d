/*
 * Draws a button with a caption on the left and a logo on the right over a coloured fill that
 * fades downwards. paint replaces the image button's own drawing: it calls paintBackground first,
 * then splits the inner area between caption and logo. The fill colour depends on the toggle
 * state, the mouse, the enabled state, two component properties and the button's position in its
 * parent.
 */
#include "ui/account/LoginImageButton.h"

#include "ui/toolkit/StyleSheet.h"

LoginImageButton::LoginImageButton(juce::String captionText)
    : juce::ImageButton(captionText), caption(std::move(captionText))
{}

void LoginImageButton::setLogo(const juce::Image& logo)
{
    const auto clear = juce::Colours::transparentBlack;
    // The first true resizes the button to the logo, so bounds set before this call are lost. The
    // empty images make the normal one serve for mouse-over and pressed too.
    setImages(true, true, true, logo, 0.6f, clear, {}, 1.0f, clear, {}, 1.0f, clear, 0.0f);
}

void LoginImageButton::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // At h = 10 the corner size h / 3 - 2 is still 1; much smaller heights would make it negative.
    if (w >= 10 && h >= 10)
        paintBackground(g);

    const auto inner = getLocalBounds().reduced(5);
    const int iw = juce::jmax(0, inner.getWidth()), ih = juce::jmax(0, inner.getHeight());
    // A 200 by 60 button has an inner area of 190 by 50, so tw is 190 - 50 - 10 = 130 and the logo
    // gets 58 by 48 from x 136.
    const int tw = juce::jmax(0, juce::jmin(iw, iw - ih - 10));
    g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.66f));
    g.setFont(14.0f);
    g.drawText(caption, juce::Rectangle<int>(inner.getX() + 15, inner.getY(), tw, ih), juce::Justification::centredLeft,
               true);

    const auto logo = getNormalImage();
    if (logo.isValid())
    {
        const juce::Rectangle<int> area(inner.getX() + tw + 1, inner.getY() + 1, juce::jmax(iw - tw - 2, 0),
                                        juce::jmax(ih - 2, 0));
        const bool lit = isOver() || isDown();
        g.setOpacity(lit ? 1.0f : 0.6f);
        g.drawImageWithin(logo, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.setOpacity(1.0f);
    }
}

void LoginImageButton::paintBackground(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // For "alwaysOn" its presence alone counts, whatever its value, while "square" is read as a
    // bool.
    const bool on = getToggleState() || getProperties().contains("alwaysOn");
    auto colour = on ? findColour(juce::TextButton::buttonOnColourId) : findColour(juce::TextButton::buttonColourId);
    if (! on)
        colour = colour.withSaturation(juce::jlimit(0.0f, 0.33f, colour.getSaturation()));

    if (isOver() || isDown())
        colour = colour.brighter(0.2f);
    if (! isEnabled())
    {
        colour = colour.withMultipliedSaturation(0.33f);
        colour = colour.withMultipliedAlpha(0.33f);
        colour = colour.withMultipliedBrightness(0.25f);
    }
    // Shifts the hue slightly by position: at x 100, y 200 it turns by 300 / 15000 = 0.02 of the
    // colour circle, so neighbouring buttons differ a little.
    colour = colour.withRotatedHue((float) (getX() + getY()) / 15000.0f);
    // The cap comes last, so a disabled fill already below it stays fainter.
    colour = colour.withAlpha(juce::jmin(colour.getFloatAlpha(), maxFillAlpha));

    const auto half = (float) (w / 2);
    // On a 200 by 60 button the fade ends at y 100, below the bottom edge, so about 40 percent of
    // the top alpha is left there.
    g.setGradientFill(
        juce::ColourGradient(colour, half, 0.0f, colour.withAlpha(0.0f), half, (float) juce::jmax(h, w / 2), false));
    if ((bool) getProperties().getWithDefault("square", false))
        g.fillRect(getLocalBounds().reduced(1));
    else
        g.fillRoundedRectangle(1.0f, 1.0f, (float) (w - 2), (float) (h - 2), (float) (h / 3 - 2));
}
