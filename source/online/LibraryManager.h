#pragma once

#include "online/API_Adaptor.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class LibraryReader;

// The content library, one per process, owned by the shared data. Its trees (Samples, Tracks, Presets,
// Packs, AudioPacks under the root "Library") are read from the index files of the same names in the
// library folder by the "Library Reader" thread at start, and written back when the library goes, each
// through a temporary file and only when the reader reached its file this run, so a library stopped while
// loading never replaces an unread index. The audio folders chosen for scanning live in "Settings".
// What the plug-in objects ask of it (preset lists per plug-in, pack folders on disk, clips and pack
// records) is answered from those trees and the preset folders; the first look-up of a pack in a run asks
// the web service for its details through the library's own web client, and the answers are merged into
// the pack records.
class LibraryManager : public juce::ChangeBroadcaster
{
public:
    static inline const juce::String samplePlayerName { "Sample Player" };
    static constexpr std::array<const char*, 5> indexNames { "Samples", "Tracks", "Presets", "Packs", "AudioPacks" };

    LibraryManager();
    ~LibraryManager() override;

    // The library paths from and into a settings tree: "PathList" children with a "path" each.
    void loadSettings(juce::ValueTree settings);
    void saveSettings(juce::ValueTree settings) const;
    const juce::FileSearchPath& getLibraryPaths() const noexcept { return libraryPaths; }

    // The reader's step before it reads index file i: from then on the tree may be written back.
    void markIndexReached(size_t i) noexcept { reached[i] = true; }

    // Guards the library's trees.
    juce::CriticalSection& getLock() noexcept { return lock; }

    // The list of presets known for a plug-in (shared by reference): the Presets child named after it,
    // created when missing; the Samples tree for the "Sample Player"; invalid for an empty name.
    juce::ValueTree getPresetsListFor(const juce::String& plugin);
    // The first entry of that list whose "name" (or "id") matches; invalid when none.
    juce::ValueTree getPreset(const juce::String& plugin, const juce::String& name);
    juce::ValueTree getPreset(const juce::String& plugin, int id);
    // Looks the stored preset up by the given preset's "id"; the stored node is left as it is.
    void updatePreset(const juce::String& plugin, const juce::ValueTree& preset);

    // Sub-folders of {presets folder}/{plugin} in the machine-wide and the user folder, each once,
    // naturally sorted; and the base names of the ".fx" files directly in one pack folder of both.
    juce::StringArray listPresetPacks(const juce::String& plugin) const;
    juce::StringArray listPresetsInPack(const juce::String& plugin, const juce::String& pack) const;

    // The first rule that holds: a clean preset that is free, a clean preset of the "Core" pack, a
    // preset marked owned, an owned asset, the user's own production.
    static bool isPresetOwned(const juce::ValueTree& preset, int userId);

    bool isClipOwned(int clipId);
    juce::ValueTree getAsset(int clipId);
    // Adds a clip node for a service answer, or copies the answer's properties into the existing one.
    void addOrUpdateAsset(const juce::ValueTree& clip);

    //==== Pack records (the library's own nodes, under the library lock) ============================
    // The plug-in's pack of that id, created when missing; its first look-up of the run (until its details
    // are merged) asks the service. An id of -1 creates and asks nothing.
    juce::ValueTree getPackMeta(const juce::String& plugin, int id);
    // The plug-in's pack of that name, stored under its proper form; a pack without id asks the service
    // once, with the name as given. The "Sample Player" asks for clip packs instead.
    juce::ValueTree getPackMeta(const juce::String& plugin, const juce::String& name);
    juce::ValueTree getAudioPackMeta(int id);
    juce::ValueTree getAudioPackMeta(const juce::String& name);
    // Merge a service answer about one pack ("id" and "name" required): the node takes exactly the
    // answer's properties, and preset names it lacks are appended.
    void updatePackMeta(const juce::String& plugin, const juce::ValueTree& answer);
    void updateAudioPackMeta(const juce::ValueTree& answer);

    // Has the library's web client fetch a web address into its local download file.
    void downloadFile(const juce::URL& address);

    //==== Items for the sample players (LibraryManagerItems.cpp) ====================================
    // Menu ids of the samples and tracks menus: the base plus the item's index in its tree.
    static constexpr int firstSampleMenuId = 100000, firstTrackMenuId = 200000;
    // The sample or track whose "path" (or "audioFile") is path; invalid for an empty path or none.
    juce::ValueTree getItemWithPath(const juce::String& path);
    // The n-th child of Samples, or of Tracks; invalid when there is none.
    juce::ValueTree getAssetNumber(int n);
    juce::ValueTree getTrackNumber(int n);
    // The samples and the tracks grouped by artist, as menu ids above.
    juce::PopupMenu getSamplesMenu();
    juce::PopupMenu getTracksMenu();
    // Adds a folder to the folders that the audio scan reads.
    void scanDirectory(juce::File& folder);
    // Opens the "Scan for Audio" window through the opener the views install (nothing without one).
    void selectLibraryPaths();
    using PathsOpener = std::function<void(LibraryManager&)>;
    static PathsOpener setLibraryPathsOpener(PathsOpener opener);

    // Deep copies of the samples and tracks whose title, artist, album or tempo text contains the search
    // text, ignoring case (each also appended to searchResults); invalid when the record skips local search.
    juce::ValueTree searchAudio(const SearchParameters& search);
    juce::ValueTree searchForPlugs(const SearchParameters& search);
    // The record's clip search through the library's web client, when it asks the service.
    void searchOnline(const SearchParameters& search);
    SearchParameters getLastSearchParams() const;

    // The trees (touched under the library lock): the preset packs have one child per plug-in named
    // after it, the clip packs are direct children of theirs.
    juce::ValueTree root { "Library" }, samples { "Samples" }, tracks { "Tracks" }, presets { "Presets" },
        packs { "Packs" }, audioPacks { "AudioPacks" }, searchResults { "searchResults" };
    // Set once the reader has read every index file.
    std::atomic<bool> loaded { false };
    API_Adaptor api;

private:
    juce::ValueTree packsOf(const juce::String& plugin);
    juce::ValueTree findOrMakeByName(juce::ValueTree parent, const juce::String& name);
    static void merge(juce::ValueTree parent, const juce::ValueTree& answer);
    void writeIndexes();

    juce::CriticalSection lock;
    juce::FileSearchPath libraryPaths;
    std::array<std::atomic<bool>, 5> reached {};
    std::unique_ptr<LibraryReader> reader;

    JUCE_DECLARE_NON_COPYABLE(LibraryManager)
};
