#pragma once

#include <juce_graphics/juce_graphics.h>

// What the highlight of a learning control shows: a glow radius and colour, fully transparent when the
// control is neither learning nor key-mapped. The view side (MidiGlowEffect) draws it.
class LearnGlow
{
public:
    void setGlow(float newRadius, juce::Colour newColour)
    {
        radius = newRadius;
        colour = newColour;
    }

    float getRadius() const noexcept { return radius; }
    juce::Colour getColour() const noexcept { return colour; }

private:
    float radius = 2.0f;
    juce::Colour colour { 0x00000000 };
};
