#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

// The content library, one per process, owned by the shared data. This build has no library index yet:
// it starts no reader thread and its trees start empty. What the plug-in objects ask of it (preset lists
// per plug-in, pack folders on disk, clips and pack records) is answered from those trees and the
// preset folders.
class LibraryManager : public juce::ChangeBroadcaster
{
public:
    LibraryManager() = default;

    // Guards the library's trees.
    juce::CriticalSection& getLock() noexcept { return lock; }

    // The list of presets known for a plug-in (shared by reference), created when missing.
    juce::ValueTree getPresetsListFor(const juce::String& plugin);
    // The entry of that list whose "name" equals name; invalid when none.
    juce::ValueTree getPreset(const juce::String& plugin, const juce::String& name);

    // Sub-folders of {presets folder}/{plugin} in the machine-wide and the user folder, each once,
    // naturally sorted; and the base names of the ".fx" files directly in one pack folder of both.
    juce::StringArray listPresetPacks(const juce::String& plugin) const;
    juce::StringArray listPresetsInPack(const juce::String& plugin, const juce::String& pack) const;

    // Free or "Core" presets, presets marked "owned" or whose asset is, and the user's own productions.
    bool isPresetOwned(const juce::ValueTree& preset, int userId) const;

    bool isClipOwned(int clipId);
    juce::ValueTree getAsset(int clipId);
    // Adds a clip node for a service answer, or copies the answer's properties into the existing one.
    void addOrUpdateAsset(const juce::ValueTree& clip);

    // The library's record of a pack of a plug-in, created when missing.
    juce::ValueTree getPackMeta(const juce::String& plugin, const juce::String& pack);

private:
    juce::CriticalSection lock;
    juce::ValueTree presets { "presets" }, clips { "clips" }, packs { "packs" };

    JUCE_DECLARE_NON_COPYABLE(LibraryManager)
};
