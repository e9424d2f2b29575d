/*
 * Builds the grain effects' parameters on an owner's list: addRanged makes a plain one,
 * addGrainLength turns that into a length in measures, and addEnabledToggle builds on addAlias.
 */
#include "effects/stutter/GrainParameters.h"

#include <cmath>

namespace GrainParameters
{
MidiParam& addRanged(ObjectWithParamArray& owner, const juce::String& name, const juce::String& label,
                     const juce::String& units, float low, float high)
{
    auto& p = *owner.addParam(new MidiParam(name, juce::NormalisableRange<float>(low, high)));
    if (label.isNotEmpty())
        p.setName(label);
    p.setUnits(units);
    p.setMaxRange(low, high);
    p.setRange(low, high);
    return p;
}

MidiParam& addGrainLength(ObjectWithParamArray& owner, const juce::String& name, const juce::String& label,
                          double measureSkew, BeatQuantizations::Beat grid)
{
    auto& p = addRanged(owner, name, label, "ms", 0.01f, 500.0f);
    p.setSkewFactorFromMidPoint(50.0);
    p.setQProps(QuantizeBeat, juce::NormalisableRange<float>(1.0f / 256.0f, 0.5f, 0.0f, (float) measureSkew), 0, true);
    p.setBeatQuant(grid);
    // The units change before the value is set, so that 0.125 is taken as 1/8 measure and not as
    // milliseconds.
    p.setUnits("meas");
    p.setParamValue(0.125f);
    p.setDefaultValue(0.125f, false);
    return p;
}

MidiParam& addAlias(ObjectWithParamArray& owner, MidiParam& target)
{
    const auto id = target.getIdentifier().toString();
    return *owner.addParam(new MidiParam(id.isNotEmpty() ? id : juce::String("invalid"), target));
}

MidiParam& addEnabledToggle(InternalPlugin& owner)
{
    auto& enabled = addAlias(owner, owner.getEnabledParam());
    enabled.setButtonMode(MidiParam::toggle);
    enabled.setMaxRange(0.0f, 1.0f);
    enabled.setRange(0.0f, 1.0f);
    enabled.setParamValue(1.0f);
    return enabled;
}

// Solves p^skew = 0.5, where p is the centre's share of the range: 0 to 100 with centre 25 gives
// log 0.5 / log 0.25 = 0.5. The centre must lie strictly between low and high.
double skewForCentre(float low, float high, float centre)
{
    return std::log(0.5) / std::log((double) (centre - low) / (double) (high - low));
}
} // namespace GrainParameters
