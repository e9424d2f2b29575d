#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The highlight of a control that is learning: the framework's glow, and over it the whole control
// tinted with the glow colour (at most 20 % opaque) whenever that colour is visible at all.
class MidiGlowEffect : public juce::GlowEffect
{
public:
    MidiGlowEffect() { setGlow(2.0f, juce::Colour(0x00000000)); }

    void setGlow(float newRadius, juce::Colour newColour);
    float getRadius() const noexcept { return radius; }
    juce::Colour getColour() const noexcept { return colour; }

    void applyEffect(juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

private:
    float radius = 2.0f;
    juce::Colour colour;
};
