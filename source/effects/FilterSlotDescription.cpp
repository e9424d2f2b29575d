/*
 * Copies a filter's parameter description into a control slot.
 */
#include "effects/FilterSlotDescription.h"

void describeFilterSlot(MidiParam& slot, const FilterTopology::ParamMeta& description, const juce::String& name)
{
    slot.setName(name);
    slot.setUnits(description.units);
    slot.setMaxRange(description.minValue, description.maxValue);
    slot.setRange(description.minValue, description.maxValue);
    // A negative midpoint means no skew; the factor is then set to 1 so that no earlier skew stays
    // behind.
    if (description.skewMidpoint >= 0.0f)
        slot.setSkewFactorFromMidPoint((double) description.skewMidpoint);
    else
        slot.setSkewFactor(1.0);
    slot.setDefaultValue(description.defaultValue, false);
}
