#pragma once

#include "ui/toolkit/QV_Slider.h"

namespace ModEditorKnobs
{
// Clears a knob's own name, so that its label shows the parameter's display name.
inline void clearName(QV_Slider& knob)
{
    if (knob.getName().isNotEmpty())
    {
        knob.setName({});
        knob.refreshLabel();
    }
}
} // namespace ModEditorKnobs
