#pragma once

#include <juce_core/juce_core.h>
// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The analysis views' shared drawing helpers. Message thread (the gradient from any thread).

// The rainbow of the spectrum curves: purple through four hue steps, transparent at both ends, 0 .. 500 in x.
juce::ColourGradient buildSpectrumGradient();

enum Edge
{
    topEdge = 0,
    rightEdge = 1,
    bottomEdge = 2,
    leftEdge = 3
};

// A thin bevel along one edge of c in its own coordinates, shifted as a parallax by the offset of c's
// screen centre from its monitor's centre. Without display geometry c's own centre stands for the
// monitor's, so the bevel sits unshifted. The float is kept for callers and ignored.
juce::Path getBevelPath(juce::Component* c, Edge edge, float = 0.0f);

// Offset of c's screen centre from the centre of the monitor it is on; zero without display geometry.
juce::Point<float> offsetFromMonitorCentre(const juce::Component& c);
