#pragma once

#include <juce_core/juce_core.h>

// The names inside content archives ("Presets/Vantorel/Pack/A.fx"), which come from outside. Both the
// start-up installers and the library's archive installs judge entries by these rules, so an archive
// written by either can never replace the "user" file, "plugins.xml", the settings or the library indexes.
namespace ArchiveEntryNames
{
// True for a name that could lead outside the folder it is unpacked into, or that no file should carry:
// empty, absolute ("/x", "\x", "~x"), with a drive or any other ":", with an empty, "." or ".." component,
// or with a control character. A folder entry's final separator is not an empty component.
bool isUnsafe(const juce::String& entryName);

// True for a name that may be written: safe, and below "Presets/", "Downloads/" or "SampleBanks/".
bool isAllowed(const juce::String& entryName);

// The name's components, "\" taken as a separator as well, without a folder entry's final separator.
juce::StringArray componentsOf(const juce::String& entryName);
} // namespace ArchiveEntryNames
