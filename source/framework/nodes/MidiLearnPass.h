#pragma once

#include "framework/learn/MidiLearner.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One block's MIDI through a learner's matching, as plug-in objects and audio nodes run it for each of their
// parameters: an empty device name and the given host value. Audio thread.
inline void runMidiLearnPass(MidiLearner& learner, juce::MidiBuffer& midi, juce::MidiBuffer& unused, float currentValue)
{
    learner.processMidi(midi, unused, {}, currentValue);
}
