/*
 * Derives two frame colours from a panel's palette, width, mouse and focus state, and strokes the
 * frame with a gradient between them.
 */
#include "ui/toolkit/PanelBorder.h"

#include "ui/toolkit/StyleSheet.h"

namespace PanelBorder
{
std::pair<juce::Colour, juce::Colour> colours(const juce::Component& panel)
{
    const int w = panel.getWidth();
    auto top = panel.findColour(StyleSheet::raisedColorId).withMultipliedBrightness(0.5f);
    // The hue turn grows with the width: 1500 pixels give a tenth of the colour circle.
    auto bottom = panel.findColour(StyleSheet::panelColorId).withRotatedHue((float) w / 15000.0f);
    if (panel.isMouseOverOrDragging())
    {
        top = top.withMultipliedBrightness(1.2f);
        bottom = bottom.withMultipliedBrightness(1.25f);
    }
    // The factors stack on those of the mouse: with both, the bottom is multiplied by 1.875 and
    // the top by 1.68, as far as full brightness allows.
    if (panel.hasKeyboardFocus(true))
    {
        bottom = bottom.withMultipliedBrightness(1.5f);
        top = top.withMultipliedBrightness(1.4f);
    }
    return { top, bottom };
}

void paint(juce::Graphics& g, const juce::Component& panel)
{
    const int w = panel.getWidth(), h = panel.getHeight();
    if (w < 8 || h < 8)
        return;
    const auto [top, bottom] = colours(panel);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.drawRect(0, 0, w, h, 2);
}
} // namespace PanelBorder
