#pragma once

#include <juce_core/juce_core.h>

// Content that arrives as installer archives (".zip" files dropped into the user's maker folder) is
// unpacked at every start; the archives stay. An archive comes from outside, so only entries below
// "Presets/", "Downloads/" and "SampleBanks/" are written: it can never replace the "user" file,
// "plugins.xml" or a settings file. Entries that would leave their folder ("..", absolute paths, drive
// names) and symbolic links are skipped, and a damaged archive unpacks what it can.
namespace StartupInstallers
{
// Unpacks every archive in appDir(), then deletes the files (never folders) directly in updateDir().
void run();

// Unpacks the allowed entries of one archive into the folder; returns how many were written.
int unpack(const juce::File& archive, const juce::File& makerFolder);

// True for an entry name that may be written: relative, below one of the allowed folders, with no
// empty, "." or ".." component and no control character.
bool isAllowedEntry(const juce::String& entryName);
} // namespace StartupInstallers
