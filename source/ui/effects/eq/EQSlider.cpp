/*
 * Paints a band's value as a translucent bar rising from the bottom, tinted by its value and
 * position.
 */
#include "ui/effects/eq/EQSlider.h"

#include "ui/toolkit/StyleSheet.h"

EQSlider::EQSlider(MidiParam* bandParam) : QV_Slider(bandParam) { hideLabels(); }

void EQSlider::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 10 || h < 10)
        return;
    hideLabels();
    const auto* bandParam = getMidiParam();
    const float v = juce::jlimit(0.0f, 1.0f, bandParam != nullptr ? bandParam->getValue() : 0.0f);
    // The limit of h - 2 leaves a bar one pixel high at value 0. With h = 100, a value of 0.75
    // puts the top at 25.
    const float top = juce::jlimit(0.0f, (float) h - 2.0f, (1.0f - v) * (float) h);
    const int parentWidth = getParentWidth();
    // Shifts the hue by up to 0.15 from the parent's left edge to its right.
    const double shift = parentWidth > 0 ? (double) getX() * 0.15 / (double) parentWidth : 0.0;
    const auto c =
        findColour(StyleSheet::outlineColorId).withBrightness(0.5f + 0.5f * v).withRotatedHue(0.1f * v + (float) shift);
    const juce::Rectangle<float> bar(1.0f, top, (float) w - 2.0f, (float) h - top - 1.0f);
    g.setColour(c.withAlpha(0.15f));
    g.fillRect(bar);
    g.setColour(c.withSaturation(0.5f).withAlpha(0.7f));
    g.drawRect(bar, 1.0f);
}
