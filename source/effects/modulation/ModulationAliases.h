#pragma once

#include "framework/plugin/InternalPlugin.h"

namespace ModulationAliases
{
// An alias keeps the learn name of its target, so that scenes and MIDI maps store it under that name.
inline MidiParam& addAlias(ObjectWithParamArray& owner, MidiParam& target)
{
    const auto learnName = target.getIdentifier().toString();
    return *owner.addParam(new MidiParam(learnName.isNotEmpty() ? learnName : juce::String("invalid"), target));
}

// Runs the LFO on a view of its own prepared output buffer: channel 0 then holds n values in -1 .. 1.
// n is at most the prepared block size, since the pipeline chunks longer host blocks.
inline const float* runLfo(InternalPlugin& lfo, juce::AudioBuffer<float>& wave, juce::MidiBuffer& midi, int n)
{
    juce::AudioBuffer<float> view(wave.getArrayOfWritePointers(), 2, juce::jmin(n, wave.getNumSamples()));
    midi.clear();
    lfo.processBlock(view, midi);
    return wave.getReadPointer(0);
}
} // namespace ModulationAliases
