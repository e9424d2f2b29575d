#pragma once

#include <juce_core/juce_core.h>

// Installs a downloaded content archive (".zip") into a folder, the user's maker folder, whole or not at
// all. The archive comes from outside, so every entry is judged before anything is written: a symbolic
// link, a name that could leave the folder (ArchiveEntryNames::isUnsafe), more than maxEntries entries or
// more than maxDeclaredBytes declared in all refuses the whole archive. Entries outside the content folders
// ("Presets/", "Downloads/", "SampleBanks/") are skipped, as at start-up. The others are inflated into a
// staging folder first, each no further than its declared size; only when all of them came out whole do
// they take their places, never through a symbolic link on disk. An existing file that an entry replaces
// is kept aside until every entry has its place, and put back when one fails.
class ArchiveInstaller
{
public:
    static constexpr int maxEntries = 10000;
    static constexpr juce::int64 maxDeclaredBytes = juce::int64(2) << 30;

    // Ok once at least one entry was written; otherwise a failure that names the reason, with nothing
    // of the archive left in the folder.
    static juce::Result install(const juce::File& archive, const juce::File& folder);
};
