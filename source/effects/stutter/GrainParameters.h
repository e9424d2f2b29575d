#pragma once

#include "framework/plugin/InternalPlugin.h"

// The parameter set-up the measure-locked grain effects share.
namespace GrainParameters
{
// A parameter with its units, display label and plain range (maximum and current alike).
MidiParam& addRanged(ObjectWithParamArray& owner, const juce::String& name, const juce::String& label,
                     const juce::String& units, float low, float high);

// A length of 0.01 .. 500 ms that starts in its measure mode (1/256 .. 1/2 measure, 1/8 measure), with the
// measure range skewed by measureSkew and snapped to grid.
MidiParam& addGrainLength(ObjectWithParamArray& owner, const juce::String& name, const juce::String& label,
                          double measureSkew, BeatQuantizations::Beat grid);

// An alias of one of the framework's standard parameters, under the target's learn name.
MidiParam& addAlias(ObjectWithParamArray& owner, MidiParam& target);

// The "Enabled" alias as a toggle that starts on.
MidiParam& addEnabledToggle(InternalPlugin& owner);

// The skew that puts a value at the middle of the travel of a range.
double skewForCentre(float low, float high, float centre);
} // namespace GrainParameters
