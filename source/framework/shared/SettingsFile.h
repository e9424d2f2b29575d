#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The files below "Settings" (the "user" file and one ".settings" file per product) hold one binary
// value tree each. They come from outside, so they are read through the bounded reader; they are written
// through a temporary file that replaces the target only once it is completely written, so a failed
// write leaves the previous file whole.
namespace SettingsFile
{
inline constexpr const char* settingsExtension = ".settings";
inline constexpr const char* unreadableSuffix = ".unreadable";

// settingsDir() / (product + ".settings"), the product name made one legal path component; no file
// (juce::File()) when the name has no legal form.
juce::File forProduct(const juce::String& productName);

// The tree stored in the file, or an invalid tree when there is none or it cannot be read. A file
// that exists with content but cannot be read is first copied aside (name + ".unreadable"), so the
// next write, which replaces it, loses nothing.
juce::ValueTree read(const juce::File& file);

// Writes the tree to the file through a temporary file; creates the folder. False, with the
// previous file left as it was, when anything fails.
bool write(const juce::ValueTree& tree, const juce::File& target);
} // namespace SettingsFile
