#pragma once

#include "ui/toolkit/StyleSheet.h"

// The default style sheet's drawn icon of a response type (1 .. 7 and the morphing 9 .. 11), for the
// equaliser's selectors and menus. Message thread.
namespace FilterTypeIcons
{
// Null for a type without an icon, or while the default look-and-feel is no style sheet.
const juce::DrawablePath* iconFor(int filterType);
// A copy of the icon, or an empty path.
juce::DrawablePath copyOf(int filterType);
} // namespace FilterTypeIcons
