#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The content library, one per process, owned by the shared data. This build has no library yet: it
// indexes nothing and starts no reader thread; its per-plug-in preset lists start empty.
class LibraryManager : public juce::ChangeBroadcaster
{
public:
    LibraryManager() = default;

    // Guards the library's trees.
    juce::CriticalSection& getLock() noexcept { return lock; }

    // The list of presets known for a plug-in (shared by reference), created when missing.
    juce::ValueTree getPresetsListFor(const juce::String& plugin);

private:
    juce::CriticalSection lock;
    juce::ValueTree presets { "presets" };

    JUCE_DECLARE_NON_COPYABLE(LibraryManager)
};
