#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// A palette colour of a panel, looked up on it, its parents and the look-and-feel; transparent black where
// nothing defines the id yet (a panel built before any style sheet is installed), without JUCE's assertion.
namespace PanelColours
{
inline juce::Colour find(const juce::Component& c, int colourId)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (p->isColourSpecified(colourId))
            return p->findColour(colourId);
    auto& laf = c.getLookAndFeel();
    return laf.isColourSpecified(colourId) ? laf.findColour(colourId) : juce::Colours::transparentBlack;
}
} // namespace PanelColours
