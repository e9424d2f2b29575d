#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Orders value trees by one or two properties, compared as text in natural order ignoring case (runs of
// digits by their value: "Loop 2" before "Loop 10", 9 before 9.5 before 10). A missing property, or a
// tree without properties, reads as empty text on either side, so the order is a strict weak one and
// std::sort-based sorts (juce::ValueTree::sort) stay well defined.
class ValueTreeSorter
{
public:
    ValueTreeSorter(juce::String firstKey, juce::String secondKey = {});

    int compareElements(const juce::ValueTree& first, const juce::ValueTree& second) const;

private:
    juce::Identifier firstKey, secondKey; // null for an empty key
};
