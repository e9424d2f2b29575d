#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The recessed background every toolkit selector shares: a faint fill with an outline that fades in
// towards the bottom.
void paintComboBackground(juce::Graphics& g, juce::Component& c);
