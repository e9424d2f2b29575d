#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The titled strips of the effect editors, both drawn in c's palette so that a recoloured editor recolours
// its headers too. Message thread.

// A box's title bar: a rounded strip with the title in upper case, kept whole (no ellipsis) because boxes
// are laid out for their titles.
void paintHeader(juce::Graphics& g, juce::Component* c, juce::String title, juce::Rectangle<float> area, bool);

// A section title just above a view: a shaded strip, the title in upper case (shortened with an ellipsis
// when the view is narrow) and a faint line along its bottom edge that marks where the view begins.
void paintHeader2(juce::Graphics& g, juce::Component* c, juce::String title, juce::Rectangle<float> area);
