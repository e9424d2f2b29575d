/*
 * Fills the component at a quarter opacity, then outlines it with a vertical gradient: invisible
 * at the top, about 45% opaque halfway down and 90% at the bottom.
 */
#include "ui/toolkit/ComboBackground.h"

#include "ui/toolkit/StyleSheet.h"

void paintComboBackground(juce::Graphics& g, juce::Component& c)
{
    g.fillAll(StyleSheet::paletteColour(c, StyleSheet::deepBackgroundColorId, juce::Colours::black).withAlpha(0.25f));
    const auto edge = StyleSheet::paletteColour(c, StyleSheet::raisedColorId, juce::Colours::grey);
    g.setGradientFill(juce::ColourGradient(edge.withAlpha(0.0f), 0.0f, 0.0f, edge.withAlpha(0.9f), 0.0f,
                                           (float) c.getHeight(), false));
    g.drawRect(c.getLocalBounds(), 1);
}
