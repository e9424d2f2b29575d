#pragma once

#include "modulation/sources/AutoMod.h"

#include <memory>

// Block bookkeeping every kind shares (audio thread, never allocates).
namespace ModBlock
{
// Makes the state's output hold the block and returns how many slots it holds. A block longer than the
// storage reserved at the state's creation keeps its first values, and its last slot ends with the
// block's last value: write sample i to slot(i, n).
inline int prepareOutput(AutoMod::ModState& state)
{
    const int n = juce::jlimit(0, AutoMod::maxBlockSamples, state.numSamples);
    if (state.output.size() < n)
        state.output.resize(n);
    return n;
}

inline int slot(int sample, int slots) noexcept { return sample < slots ? sample : slots - 1; }

inline void fill(AutoMod::ModState& state, float value)
{
    const int n = prepareOutput(state);
    juce::FloatVectorOperations::fill(state.output.getRawDataPointer(), value, n);
}

// Every parameter of a kind starts over 0..1 and is then given its own range and settings.
inline std::unique_ptr<MidiParam> newParam(const juce::String& name)
{
    return std::make_unique<MidiParam>(name, juce::NormalisableRange<float>(0.0f, 1.0f, 0.0f, 1.0f));
}

// The normalised value of a switch (inversion applied) as a flag.
inline bool isOn(const MidiParam& p) { return p.getValue() != 0.0f; }
} // namespace ModBlock
