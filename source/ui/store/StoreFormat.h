#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>

// Texts and links of store and library items, shared by the store table, the library tree and the clip
// info box.
namespace StoreFormat
{
// A duration in whole seconds as "mm:ss", or "h:mm:ss" from one hour on (75 gives "01:15", 3725 "1:02:05").
juce::String lengthText(int seconds);

// Only "http://" and "https://" addresses count: a link the program opens or fetches never starts a
// program for another scheme ("file://", "ftp://", "javascript:").
bool isWebAddress(const juce::String& link);

// The text of the first of the properties the node has; empty when it has none of them.
juce::String firstPresent(const juce::ValueTree& node, std::initializer_list<const char*> keys);

// The same, skipping properties whose text is empty.
juce::String firstNotEmpty(const juce::ValueTree& node, std::initializer_list<const char*> keys);
} // namespace StoreFormat
