#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The one reader of binary value-tree streams that come from outside (host state, presets, settings,
// library indexes). JUCE's own reader trusts the counts in the stream, so a few damaged bytes can make
// it loop for minutes, allocate gigabytes or overflow the stack; this reader first walks the stream
// exactly as JUCE will, checks every count against the bytes left and limits the nesting, and only then
// lets JUCE parse it. The format is unchanged.
class ValueTreeReader
{
public:
    static constexpr int maxDepth = 64;

    // The tree, or an invalid tree when the data is damaged.
    static juce::ValueTree read(const void* data, size_t numBytes);
    static juce::ValueTree read(const juce::MemoryBlock& block) { return read(block.getData(), block.getSize()); }

    // True when JUCE's reader would parse the data in time and memory bounded by its size.
    static bool isSafeToParse(const void* data, size_t numBytes);
};
