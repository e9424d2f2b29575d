#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_graphics/juce_graphics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Helpers the curve graphs share for their filled areas and strokes. Message thread.
namespace GraphPaths
{
// The closed area between a curve's first sub-path and the horizontal line at baseY: from the curve's left
// edge on that line, along the curve (its first point joined by a line), to its right edge on that line.
juce::Path areaUnder(const juce::Path& curve, float baseY);
// The same into a path the caller keeps, whose storage is reused from frame to frame.
void areaUnder(const juce::Path& curve, float baseY, juce::Path& area);

// The colour with its brightness moved half-way round (the fractional part of brightness + 0.5).
juce::Colour halfTurnedBrightness(juce::Colour c);

// The lit stroke of a curve: a radial gradient from the fill colour at the centre of a w x h area to the
// fill colour turned by 0.2 at alpha 0.2 at its top-left corner, with the fill at alpha 0.8 at 0.7.
juce::ColourGradient centreLitGradient(juce::Colour fill, int w, int h);
} // namespace GraphPaths
