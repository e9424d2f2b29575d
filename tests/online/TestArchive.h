#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Zip archives assembled byte by byte, for headers no archiver writes: a symbolic-link entry, a size
// declared far beyond the data, or data that inflates past its declared size.
struct TestArchive
{
    struct Entry
    {
        juce::String name;
        juce::String data;
        bool deflated = false;
        juce::int64 declaredSize = -1; // -1: the data's own size
        bool symbolicLink = false;
    };

    std::vector<Entry> entries;

    TestArchive& add(const juce::String& name, const juce::String& data)
    {
        entries.push_back({ name, data });
        return *this;
    }

    juce::MemoryBlock build() const;
};
