#pragma once

#include <juce_core/juce_core.h>

#include <utility>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The standard 2-pixel frame of the deck's panels: a vertical gradient from the raised colour at half
// brightness to the panel colour, turned a little with the width, brighter under the mouse and brighter
// still while the panel (or a child) has the keyboard focus. Nothing is drawn below 8 x 8 pixels.
namespace PanelBorder
{
void paint(juce::Graphics& g, const juce::Component& panel);
// The gradient's colours at the top and at the bottom, for a view that draws the frame itself.
std::pair<juce::Colour, juce::Colour> colours(const juce::Component& panel);
} // namespace PanelBorder
