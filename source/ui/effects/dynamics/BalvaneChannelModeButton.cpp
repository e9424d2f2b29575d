/*
 * Draws the routing button as two overlapping circles, left and right, each lit or dimmed by
 * whether the current mode includes its channel.
 */
#include "ui/effects/dynamics/BalvaneFilterBandControls.h"

#include "ui/toolkit/ButtonPainter.h"

void BalvaneEditor::FilterBandControls::ChannelModeButton::paint(juce::Graphics& g)
{
    paintAsButton(g, *this, isOver(), isDown(), getToggleState());

    const float w = (float) getWidth(), h = (float) getHeight();
    // The centres lie r apart and each radius is r, so the circles overlap: a 20 x 20 button gets
    // r = 6 and centres at x = 7 and x = 13.
    const float r = 0.3f * h;
    const auto ink = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
    const auto circle = [&](float cx, bool lit) {
        const float a = lit ? 1.0f : 0.25f;
        const auto c = ink.withAlpha(a).withMultipliedBrightness(1.1f).withAlpha(0.2f * a);
        const juce::Rectangle<float> area(cx - r, h / 2.0f - r, 2.0f * r, 2.0f * r);
        g.setColour(c);
        g.fillEllipse(area);
        g.setColour(c.brighter(0.5f).withAlpha(0.6f * a));
        g.drawEllipse(area, 1.0f);
    };
    circle(w / 2.0f - r / 2.0f, mode == leftOnly || mode == both);
    circle(w / 2.0f + r / 2.0f, mode == rightOnly || mode == both);
}
