/*
 * Paints scroll bars, text buttons, toggle buttons and drawable buttons for the style sheet. A
 * scroll bar is built from two rounded shapes, a slot and a thumb, each shaded by gradients across
 * the bar. Text and drawable buttons share paintAsButton() for their background, and a text
 * button's caption is drawn by a separate callback. Everything is worked out from the component
 * and the arguments on each call, so nothing is kept between paints.
 */
#include "ui/toolkit/ButtonPainter.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TextFit.h"

namespace
{
// Neighbouring buttons differ slightly in the tone of their text.
constexpr float hueDriftPerPixel = 1.0f / 15000.0f;
// A text button narrower or lower than this shows its background without a caption.
constexpr int smallestTextSide = 12;
constexpr int scrollbarWidth = 10;

// Gives an empty path when there is no area, which drawScrollbar() uses to tell that there is no
// thumb to paint.
juce::Path roundedBox(float x, float y, float w, float h, float radius)
{
    juce::Path p;
    if (w > 0.0f && h > 0.0f)
        p.addRoundedRectangle(x, y, w, h, juce::jmax(radius, 0.0f));
    return p;
}

// The bar's shading runs across it: left to right on a vertical bar, top to bottom on a horizontal one.
juce::ColourGradient across(juce::Colour from, juce::Colour to, bool vertical, float x, float y, float width,
                            float height, float start, float end)
{
    if (vertical)
        return { from, x + start * width, 0.0f, to, x + end * width, 0.0f, false };
    return { from, 0.0f, y + start * height, to, 0.0f, y + end * height, false };
}
} // namespace

//==== Scroll bars =======================================================================================
void StyleSheet::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                               bool isVertical, int thumbStart, int thumbSize, bool, bool)
{
    if (width <= 0 || height <= 0)
        return;

    g.fillAll(bar.findColour(juce::ScrollBar::backgroundColourId));

    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);
    // Half the inner breadth makes the ends semicircles: a 10 px bar has an 8 px slot with a
    // radius of 4.
    const auto slotRadius = ((isVertical ? fw : fh) - 2.0f) / 2.0f;
    const auto slot = roundedBox(fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, slotRadius);

    juce::Path thumb;
    // The thumb is inset by 2 px on each side, so one of 4 px or less has no length left and ends
    // as an empty path.
    if (thumbSize >= 1)
    {
        const auto start = static_cast<float>(thumbStart), size = static_cast<float>(thumbSize);
        // The thumb's start and size run along the bar, so they stand for y and height on a
        // vertical bar and for x and width on a horizontal one.
        const auto area = isVertical ? juce::Rectangle<float>(fx + 2.0f, start + 2.0f, fw - 4.0f, size - 4.0f)
                                     : juce::Rectangle<float>(start + 2.0f, fy + 2.0f, size - 4.0f, fh - 4.0f);
        thumb = roundedBox(area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                           juce::jmin(area.getWidth(), area.getHeight()) / 2.0f);
    }

    const auto thumbColour = bar.findColour(juce::ScrollBar::thumbColourId);
    // By default the track is the thumb's colour under black, about 27 % at the near edge and 10 %
    // further across.
    auto trackStart = thumbColour.overlaidWith(juce::Colour(0x44000000));
    auto trackEnd = thumbColour.overlaidWith(juce::Colour(0x19000000));
    // A track colour set in the style sheet replaces both ends, which makes this first fill flat.
    if (isColourSpecified(juce::ScrollBar::trackColourId))
        trackStart = trackEnd = bar.findColour(juce::ScrollBar::trackColourId);

    g.setGradientFill(across(trackStart, trackEnd, isVertical, fx, fy, fw, fh, 0.0f, 0.7f));
    g.fillPath(slot);
    // A second pass over the same slot darkens it gently from 60 % of the breadth to the far edge.
    g.setGradientFill(
        across(juce::Colours::transparentBlack, juce::Colour(0x19000000), isVertical, fx, fy, fw, fh, 0.6f, 1.0f));
    g.fillPath(slot);

    if (thumb.isEmpty())
        return;

    g.setColour(thumbColour);
    g.fillPath(thumb);
    {
        // The shading is clipped to the far half of the bar. The saved state lifts the clip at the
        // end of this block, so the outline below goes all the way round.
        const juce::Graphics::ScopedSaveState state(g);
        const auto bounds = juce::Rectangle<int>(x, y, width, height);
        g.reduceClipRegion(isVertical ? bounds.withTrimmedLeft(width / 2) : bounds.withTrimmedTop(height / 2));
        g.setGradientFill(
            across(juce::Colour(0x10000000), juce::Colours::transparentBlack, isVertical, fx, fy, fw, fh, 0.6f, 1.0f));
        g.fillPath(thumb);
    }
    g.setColour(juce::Colour(0x4c000000));
    g.strokePath(thumb, juce::PathStrokeType(0.4f));
}

int StyleSheet::getDefaultScrollbarWidth() { return scrollbarWidth; }

// A plug-in inside a host has no business beeping at the user.
void StyleSheet::playAlertSound() {}

//==== Buttons ===========================================================================================
void StyleSheet::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver,
                                      bool isMouseDown)
{
    // The background colour JUCE passes in is not used; the button itself and its toggle state are
    // handed on.
    paintAsButton(g, button, isMouseOver, isMouseDown, button.getToggleState());
}

void StyleSheet::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    if (w < smallestTextSide || h < smallestTextSide)
        return;

    // The caption takes its tone from the "on" colour in both states. A button whose x and y add
    // up to 150 is shifted in hue by 0.01, so moving a button changes its tone a little.
    auto colour = button.findColour(juce::TextButton::buttonOnColourId)
                      .brighter(0.3f)
                      .withLightness(0.86f)
                      .withRotatedHue(static_cast<float>(button.getX() + button.getY()) * hueDriftPerPixel);
    // The two dimmings add up: a disabled button that is off is both a third opaque and a third
    // darker.
    if (! button.isEnabled())
        colour = colour.withAlpha(0.33f);
    if (! button.getToggleState())
        colour = colour.withMultipliedBrightness(0.66f);

    const auto font = getTextButtonFont(button, h);
    const auto& text = button.getButtonText();
    // The margin of 4 px leaves a 12 px button, the smallest that gets a caption, just 4 px for
    // it.
    const juce::Rectangle<int> area { 4, 4, w - 8, h - 8 };
    g.setColour(colour);
    // Two lines where there is room for them and the words do not fit one; otherwise one line, fitted.
    if ((float) area.getHeight() >= 2.0f * font.getHeight()
        && TextFit::fitsOnTwoLines(text, font, (float) area.getWidth()))
    {
        g.setFont(font);
        // A minimum scale of 1 forbids squeezing the letters, as the test above has found that the
        // words fit on two lines.
        g.drawFittedText(text, area, juce::Justification::centred, 2, 1.0f);
    }
    else
    {
        TextFit::draw(g, text, font, area, juce::Justification::centred);
    }
}

// An outlined caption that turns gold while on; there is no tick box.
void StyleSheet::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    if (w <= 0 || h <= 0)
        return;

    // Off, the caption and its outline use the text colour at a third of its opacity and half its
    // saturation.
    const auto colour = button.getToggleState()
                            ? juce::Colours::gold
                            : button.findColour(textColorId).withAlpha(0.33f).withMultipliedSaturation(0.5f);
    g.setColour(colour);
    // The outline is inset by 1 px on each side, so it needs more than 2 px both ways.
    if (w > 2 && h > 2)
        g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(w - 2), static_cast<float>(h - 2), 5.0f, 0.7f);
    // The text grows with the button up to 12 px: a height of 10 gives 7.5, and from 16 on it
    // stays at 12.
    g.setFont(juce::Font(juce::jmin(0.75f * static_cast<float>(h), 12.0f)));
    g.drawFittedText(button.getButtonText(), 0, 0, w, h, juce::Justification::centred, 10);
}

// The drawable is the button's child and draws itself.
void StyleSheet::drawDrawableButton(juce::Graphics& g, juce::DrawableButton& button, bool isMouseOver, bool isMouseDown)
{
    paintAsButton(g, button, isMouseOver, isMouseDown, button.getToggleState());
}
