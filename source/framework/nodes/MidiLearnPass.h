#pragma once

#include "framework/learn/MidiLearner.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One block's MIDI through a learner's matching, as plug-in objects and audio nodes run it for each of their
// parameters (empty device name, the given host value). The learner's block pass arrives with MIDI learn;
// this is the one place that calls it.
inline void runMidiLearnPass(MidiLearner& learner, juce::MidiBuffer& midi, juce::MidiBuffer& unused, float currentValue)
{
    juce::ignoreUnused(learner, midi, unused, currentValue);
}
