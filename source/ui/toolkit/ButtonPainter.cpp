/*
 * Draws a button's face in two steps: faceColour settles one translucent colour from the
 * component's state and position, and paintAsButton spreads it as a vertical fade inside a
 * one-pixel margin.
 */
#include "ui/toolkit/ButtonPainter.h"

namespace
{
constexpr int smallestPaintedSide = 10;
constexpr float offSaturationLimit = 0.33f;
constexpr float hoverBrightening = 0.2f;
constexpr float highestAlpha = 0.45f;
// Neighbouring buttons differ slightly in tone.
constexpr float hueShiftPerPixel = 1.0f / 15000.0f;

juce::Colour faceColour(const juce::Component& c, bool isMouseOver, bool isMouseDown, bool isOn)
{
    auto colour = c.findColour(juce::TextButton::buttonColourId);
    if (colour.getSaturation() > offSaturationLimit)
        colour = colour.withSaturation(offSaturationLimit);
    // This replaces the capped colour, so the on-colour keeps its own saturation; the mere
    // presence of alwaysOn counts, even with the value false.
    if (isOn || c.getProperties().contains(ButtonProperties::alwaysOn))
        colour = c.findColour(juce::TextButton::buttonOnColourId);

    if (isMouseOver || isMouseDown)
        colour = colour.brighter(hoverBrightening);
    if (! c.isEnabled())
        colour = colour.withMultipliedSaturation(0.33f).withMultipliedAlpha(0.33f).withMultipliedBrightness(0.25f);

    // At x + y = 300 the hue turns by 300 / 15000 = 0.02 of a circle.
    colour = colour.withRotatedHue(static_cast<float>(c.getX() + c.getY()) * hueShiftPerPixel);
    return colour.getFloatAlpha() > highestAlpha ? colour.withAlpha(highestAlpha) : colour;
}
} // namespace

void paintAsButton(juce::Graphics& g, juce::Component& c, bool isMouseOver, bool isMouseDown, bool isOn)
{
    const int w = c.getWidth(), h = c.getHeight();
    if (w < smallestPaintedSide || h < smallestPaintedSide)
        return;

    const auto colour = faceColour(c, isMouseOver, isMouseDown, isOn);
    const auto centreX = static_cast<float>(w) / 2.0f;
    // Wide buttons do not fade out fully: at 100 x 20 the gradient ends at y = 50, which leaves
    // about 60% of the alpha at the bottom edge.
    const auto fadeEnd = juce::jmax(static_cast<float>(h), centreX);
    g.setGradientFill(juce::ColourGradient(colour, centreX, 0.0f, colour.withAlpha(0.0f), centreX, fadeEnd, false));

    if (static_cast<bool>(c.getProperties()[ButtonProperties::square]))
        g.fillRect(juce::Rectangle<int>(1, 1, juce::jmax(w - 2, 0), juce::jmax(h - 2, 0)));
    else
        g.fillRoundedRectangle(1.0f, 1.0f, static_cast<float>(w - 2), static_cast<float>(h - 2),
                               static_cast<float>(h / 3 - 2));
}
