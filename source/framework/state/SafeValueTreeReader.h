#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The one way to read a binary value tree (the format of juce::ValueTree::writeToStream) from outside data:
// host state, presets, settings, indexes. JUCE's own reader trusts every count it reads, so a few hostile
// bytes can make it loop for minutes, allocate without bound or overflow the stack. This reader first walks
// the bytes exactly as JUCE will parse them, checking every count against the bytes left and limiting the
// nesting depth, and only hands well-formed, complete data to JUCE. The format is unchanged.
struct ValueTreeReadLimits
{
    int maxDepth = 128;                           // nesting of trees and of arrays inside properties
    int maxPropertiesPerTree = 16384;             // JUCE keeps properties in a list searched on each insert
    size_t maxStreamBytes = 256u * 1024u * 1024u; // read from a stream or decompressed from GZIP data
};

class SafeValueTreeReader
{
public:
    using Limits = ValueTreeReadLimits;

    // Checks that a complete tree starts at data; on success sets treeLength (when given) to its size in bytes.
    // Bytes after the tree are allowed and ignored, as JUCE does.
    static juce::Result validate(const void* data, size_t numBytes, const Limits& limits, size_t* treeLength = nullptr);
    static juce::Result validate(const void* data, size_t numBytes) { return validate(data, numBytes, Limits {}); }

    // An invalid tree when the data is not a well-formed tree within the limits; error (when given) says why.
    static juce::ValueTree readFromData(const void* data, size_t numBytes, juce::String* error = nullptr,
                                        const Limits& limits = {});
    static juce::ValueTree readFromData(const juce::MemoryBlock& data, juce::String* error = nullptr,
                                        const Limits& limits = {});

    // Reads one tree from the stream's current position and leaves the stream just after it. Reads at most
    // maxStreamBytes; when the tree is refused the stream's position is undefined.
    static juce::ValueTree readFromStream(juce::InputStream& input, juce::String* error = nullptr,
                                          const Limits& limits = {});

    // The counterpart of ValueTree::writeToStream through a juce::GZIPCompressorOutputStream.
    static juce::ValueTree readFromGZIPData(const void* data, size_t numBytes, juce::String* error = nullptr,
                                            const Limits& limits = {});
};
