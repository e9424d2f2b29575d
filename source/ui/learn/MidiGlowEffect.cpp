/*
 * Keeps its own copy of the glow's radius and colour, so that painting can add the tint after the
 * glow.
 */
#include "ui/learn/MidiGlowEffect.h"

void MidiGlowEffect::setGlow(float newRadius, juce::Colour newColour)
{
    radius = newRadius;
    colour = newColour;
    setGlowProperties(newRadius, newColour);
}

void MidiGlowEffect::applyEffect(juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha)
{
    juce::GlowEffect::applyEffect(image, g, scaleFactor, alpha);

    if (colour.getAlpha() > 0)
    {
        // A half-opaque colour tints at 20 %, one at 10 % stays at 10 %.
        g.setColour(colour.withAlpha(juce::jmin(colour.getFloatAlpha(), 0.2f)));
        g.fillAll();
    }
}
