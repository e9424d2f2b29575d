#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// A panel whose controls arrive with the deck screens: it shows its title in the palette's colours so that
// the deck's rack already has every panel in its place. Message thread.
class PlaceholderPanel : public ColorShiftingComponent
{
public:
    explicit PlaceholderPanel(const juce::String& title) { setName(title); }

    void paint(juce::Graphics& g) override
    {
        refreshColors();
        g.setColour(findColour(10006, true).withAlpha(0.6f));
        g.setFont(juce::Font(14.0f));
        g.drawText(getName(), getLocalBounds().reduced(4), juce::Justification::centred, true);
    }
};
