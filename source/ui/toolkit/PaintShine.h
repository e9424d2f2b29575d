#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The faint sheen that graphs and meters lay over themselves last: a radial highlight of at most alpha 0.05,
// placed as if the screen were lit from above its monitor's centre, so that neighbouring views show their
// highlights at different places and each follows its window at the next repaint. Without a display the
// component's own centre stands for the monitor's, and the highlight sits straight above it. Message thread.
void paintShine(juce::Graphics& g, juce::Component* c);

// Where the sheen's highlight lies in c's own coordinates.
juce::Point<float> shineCentre(const juce::Component& c);
