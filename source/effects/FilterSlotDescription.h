#pragma once

#include "dsp/filters/FilterTopology.h"
#include "framework/params/MidiParam.h"

// Gives a filter control slot the name, units, ranges, skew and default that the filter in force describes
// for it. The value is left where the range puts it: each caller decides whether to keep or reset it.
void describeFilterSlot(MidiParam& slot, const FilterTopology::ParamMeta& description, const juce::String& name);
