#pragma once

#include "dsp/filters/CreativeFilter.h"

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The display copy of one filter band: its response curve as a path and the band's colour. It is fed
// from the filter's magnitude query, so the filter holds nothing of its look. Message thread.
class FilterResponseDisplay
{
public:
    juce::Path responsePath;
    juce::Colour bandColour;

    // The curve from minHz to maxHz, logarithmically spaced across the area's width with one point per
    // pixel column; maxDb is the area's top and minDb its bottom, and the curve is clipped to the area.
    void updatePath(const CreativeFilter& filter, float sampleRate, juce::Rectangle<float> area, float minHz = 20.0f,
                    float maxHz = 20000.0f, float minDb = -24.0f, float maxDb = 24.0f);
};
