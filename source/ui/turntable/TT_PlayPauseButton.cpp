/*
 * Paints the play button from its parameter's current value: a rounded body, a gradient rim and an
 * icon, in that order. The value picks both accent and icon, while the button's x position in its
 * parent shifts the hues a little, so buttons along a row differ slightly. Without a bound
 * parameter it paints as for value 0.
 */
#include "ui/turntable/TT_PlayPauseButton.h"

#include "framework/params/MidiParam.h"

#include <cmath>

// Only an exact 0 gives olive; a value of 0.01 is already green.
juce::Colour TT_PlayPauseButton::accentFor(float playValue) const
{
    return playValue == 0.0f ? juce::Colours::olive : findColour(StyleSheet::greenColorId);
}

void TT_PlayPauseButton::paint(juce::Graphics& g)
{
    refreshColors();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w < 3.0f || h < 3.0f)
        return;
    auto* play = boundParam();
    const float value = play != nullptr ? play->getValue() : 0.0f;
    // A fraction of a full hue turn: at x = 300 it is 0.026, about 9 degrees, and the accent turns
    // by half of that.
    const float s = (float) getX() * 1.3f / 15000.0f;
    const auto c1 = accentFor(value).withRotatedHue(s / 2.0f);

    const int edges = getConnectedEdges();
    const bool left = (edges & juce::Button::ConnectedOnLeft) != 0,
               right = (edges & juce::Button::ConnectedOnRight) != 0;
    const bool top = (edges & juce::Button::ConnectedOnTop) != 0,
               bottom = (edges & juce::Button::ConnectedOnBottom) != 0;
    const float r = juce::jmin(w / 2.0f - 1.0f, h / 2.0f - 1.0f);
    juce::Path outline;
    // A corner is rounded only if neither side meeting there is connected, so joined buttons sit
    // flush.
    outline.addRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, r, r, ! (left || top), ! (right || top),
                                ! (left || bottom), ! (right || bottom));

    const auto f = findColour(StyleSheet::backgroundColorId).darker(0.4f).withRotatedHue(s);
    g.setColour(f);
    g.fillPath(outline);
    g.strokePath(outline, juce::PathStrokeType(0.7f));

    auto b = findColour(StyleSheet::outlineColorId).withRotatedHue(s).interpolatedWith(c1, 0.5f);
    auto f2 = f.interpolatedWith(c1, 0.5f);
    if (isMouseOver())
    {
        b = b.withMultipliedBrightness(1.5f);
        f2 = f2.withMultipliedBrightness(1.5f);
    }
    g.setGradientFill(juce::ColourGradient(b, 0.0f, 0.0f, f2, 0.0f, h, false));
    // Shrinks the outline by a pixel on each side, mapping 0..w to 1..w - 1, so the thicker rim
    // stays within the bounds.
    g.strokePath(outline, juce::PathStrokeType(1.7f),
                 juce::AffineTransform::scale(1.0f - 2.0f / w, 1.0f - 2.0f / h).translated(1.0f, 1.0f));

    auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel());
    if (sheet == nullptr)
        return;
    const auto& icon = value == 0.0f ? sheet->pauseIcon : sheet->playIcon;
    // A copy, so the scaling below leaves the style sheet's icon as it was.
    juce::Path path = icon.getPath();
    if (! (path.getLength() > 0.0f))
        return;
    const float m = juce::jmax(w / 4.0f, h / 4.0f);
    const float side = juce::jlimit(10.0f, 30.0f, juce::jmin(w - 2.0f * m, h) - 2.0f * m);
    const auto square = juce::Rectangle<float>(side, side).withCentre({ w / 2.0f, h / 2.0f });
    path.applyTransform(path.getTransformToScaleToFit(square, false));
    g.setColour(c1.withMultipliedBrightness(1.4f));
    g.fillPath(path);
    g.setColour(c1.withMultipliedBrightness(0.7f));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}
