#pragma once

#include "framework/params/MidiParam.h"

// Audio thread: one block's MIDI learn and matching for all the parameters of an object, each with an
// empty device name and its host value (what processMidi of every parameter in turn would do). The
// block's note and controller events are read out of the buffer once and then matched per parameter,
// so the cost is the parameters' learnt entries times the events. Never allocates or waits.
class ParamArrayMidiLearn
{
public:
    // Events read at a time; a block with more is matched in further rounds, each parameter starting a
    // round from its host value.
    static constexpr int eventsPerRound = 1024;

    static bool process(const juce::OwnedArray<MidiParam>& params, const juce::MidiBuffer& midi) noexcept;
};
