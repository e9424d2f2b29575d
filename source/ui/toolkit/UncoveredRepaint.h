#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window of the program that closes leaves the screen area it covered to the windows beneath. The X
// server's expose of that area does not always make them draw it again, so it stayed blank (or kept the
// closed window's picture) until the pointer passed over it; the program repaints it itself. Message thread.
namespace UncoveredRepaint
{
// Marks, in every other window of the program, the area of the screen that this window covers.
void repaintUnder(const juce::Component& window);

// For windows the program does not delete itself (menus): repaints what lies under the window when it
// hides or goes.
void watch(juce::Component& window);
} // namespace UncoveredRepaint
