/*
 * Paints a tab in one of two looks chosen by the button's toggle state: open, with a background
 * fading downwards and lines along the sides and top, or closed, faint, with only a bottom line.
 * The name, together with the icon if one is set, is measured first and then centred as one group.
 */
#include "ui/toolkit/QV_TabButton.h"

#include "ui/toolkit/StyleSheet.h"

void QV_TabButton::paint(juce::Graphics& g)
{
    const bool on = getToggleState();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto font = StyleSheet::getFont({ 11.0f, juce::Font::plain }, StyleSheet::standardKerning);
    g.setFont(font);

    const auto textBase = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
    auto background = StyleSheet::paletteColour(*this, StyleSheet::panelColorId, juce::Colours::darkgrey);
    auto edge = textBase, textColour = textBase;
    // A fully transparent tint, the default, counts as no tint, so the icon then takes the text
    // colour.
    auto iconColour = on && ! tint.isTransparent() ? tint : textBase;
    if (! on)
    {
        background = background.withAlpha(0.15f);
        edge = juce::Colours::transparentBlack;
        textColour = textBase.withMultipliedBrightness(0.45f);
    }

    g.setGradientFill(
        juce::ColourGradient(background, 0.0f, 0.0f, on ? background.withAlpha(0.0f) : background, 0.0f, h, false));
    if (on)
        g.fillAll();
    else
        g.fillRect(1.0f, 1.0f, w - 2.0f, h - 1.0f);

    const auto hasIcon = ! icon.getPath().isEmpty();
    auto t = font.getStringWidthFloat(getButtonText().upToFirstOccurrenceOf("\n", false, false));
    const auto s = hasIcon ? font.getHeight() * 0.7f : font.getHeight();
    // The group grows by the icon's side s and a 4 px gap: with a font height of 10 and a 40 px
    // name, s is 7 and t is 51, so in a 101 px wide tab the icon starts at x = 25.
    if (hasIcon)
        t += s + 4.0f;
    const auto x = (w - t) / 2.0f, y = (h - s) / 2.0f;

    g.setColour(textColour);
    if (hasIcon)
    {
        juce::DrawablePath drawn;
        drawn.setPath(icon.getPath());
        drawn.setStrokeFill(on ? iconColour : textColour);
        drawn.setStrokeThickness(2.0f);
        drawn.setFill(iconColour.withAlpha(0.1f));
        const auto iconSize = juce::jmin(s, t);
        drawn.drawWithin(g, { x, y, iconSize, s },
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        g.setColour(textColour);
        // The box is 4 px wider than the name and right-justified, which leaves the gap on the
        // icon's side.
        g.drawText(getButtonText(), juce::Rectangle<float>(x + iconSize, y, t - iconSize, s),
                   juce::Justification::centredRight, false);
    }
    else
    {
        g.drawText(getButtonText(), juce::Rectangle<float>(x, y, t, s), juce::Justification::centred, false);
    }

    g.setColour(edge);
    g.drawLine(0.0f, 0.0f, 0.0f, h + 1.0f, 2.0f);
    g.drawLine(w, 0.0f, w, h + 1.0f, 2.0f);
    g.drawLine(0.0f, 0.0f, w, 0.0f, 2.0f);
    if (! on)
    {
        g.setColour(textBase);
        g.drawLine(-1.0f, h, w + 2.0f, h, 2.0f);
    }
}
