#include "online/ValueTreeSorter.h"

namespace
{
// Made once: an Identifier made from text looks the text up in JUCE's string pool.
juce::Identifier keyOf(const juce::String& name)
{
    return name.isNotEmpty() ? juce::Identifier(name) : juce::Identifier();
}
} // namespace

ValueTreeSorter::ValueTreeSorter(juce::String first, juce::String second)
    : firstKey(keyOf(first)), secondKey(keyOf(second))
{}

int ValueTreeSorter::compareElements(const juce::ValueTree& first, const juce::ValueTree& second) const
{
    if (! first.isValid() || ! second.isValid() || firstKey.isNull())
        return 0;

    auto r = first[firstKey].toString().compareNatural(second[firstKey].toString(), false);
    if (r == 0 && ! secondKey.isNull())
        r = first[secondKey].toString().compareNatural(second[secondKey].toString(), false);
    return r;
}
