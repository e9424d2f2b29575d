/*
 * Turns durations into text, recognises web links and picks the first usable property of a node.
 */
#include "ui/store/StoreFormat.h"

namespace StoreFormat
{
juce::String lengthText(int seconds)
{
    // Negative durations count as 0 and give "00:00".
    seconds = juce::jmax(0, seconds);
    const auto hours = seconds / 3600;
    // Minutes past the full hours: 3725 seconds are 62 minutes, which leaves 2 beside the 1 hour.
    const auto minutes = (seconds / 60) % 60;
    const auto rest = seconds % 60;
    const auto minutesAndSeconds = juce::String(minutes).paddedLeft('0', 2) + ":"
                                   + juce::String(rest).paddedLeft('0', 2);
    return hours > 0 ? juce::String(hours) + ":" + minutesAndSeconds : minutesAndSeconds;
}

bool isWebAddress(const juce::String& link)
{
    const auto trimmed = link.trim();
    return (trimmed.startsWithIgnoreCase("http://") || trimmed.startsWithIgnoreCase("https://"))
           && trimmed.fromFirstOccurrenceOf("://", false, false).isNotEmpty();
}

juce::String firstPresent(const juce::ValueTree& node, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (node.hasProperty(key))
            return node[key].toString();
    return {};
}

juce::String firstNotEmpty(const juce::ValueTree& node, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (const auto text = node[key].toString(); text.isNotEmpty())
            return text;
    return {};
}
} // namespace StoreFormat
