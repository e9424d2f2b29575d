#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Component properties the painter reads: "square" (true: square corners) and "alwaysOn" (any value: drawn
// in the on-colour whatever the button's state).
namespace ButtonProperties
{
inline const juce::Identifier square { "square" };
inline const juce::Identifier alwaysOn { "alwaysOn" };
} // namespace ButtonProperties

// The translucent background of every button of the system: its TextButton colour (the on-colour while on),
// softened and fading out towards the bottom, brighter under the mouse and dimmed while disabled, its hue
// drifting slightly with its position. Components smaller than 10 pixels either way get nothing.
void paintAsButton(juce::Graphics& g, juce::Component& c, bool isMouseOver, bool isMouseDown, bool isOn);
