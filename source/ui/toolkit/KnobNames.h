#pragma once

#include "ui/toolkit/QV_Slider.h"

namespace KnobNames
{
// Names a knob, whose label then shows that name.
inline void rename(QV_Slider& knob, const juce::String& name)
{
    if (knob.getName() != name)
    {
        knob.setName(name);
        knob.refreshLabel();
    }
}

// Clears a knob's own name, so that its label shows the parameter's display name.
inline void clearName(QV_Slider& knob) { rename(knob, {}); }
} // namespace KnobNames
