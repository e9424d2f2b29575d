#pragma once

#include "online/API_Adaptor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class AudioScanner;
class LibraryReader;
class PackDownloader;

// The content library, one per process, owned by the shared data. Its trees (Samples, Tracks, Presets,
// Packs, AudioPacks under the root "Library") are read from the index files of the same names in the
// library folder by the "Library Reader" thread at start, and written back when the library goes, each
// through a temporary file and only when the reader reached its file this run, so a library stopped while
// loading never replaces an unread index. The audio folders chosen for scanning live in "Settings".
// What the plug-in objects ask of it (preset lists per plug-in, pack folders on disk, clips and pack
// records) is answered from those trees and the preset folders; the first look-up of a pack in a run asks
// the web service for its details through the library's own web client, and the answers are merged into
// the pack records. Audio files come in through the "Audio Scanner" (the sample downloads at start, and
// the folders a deck or the "Scan for Audio" window hands over). Whole preset packs come through the
// "Pack Downloader". Each change message of its own web client runs the answer dispatch over the client's
// stored answers; a change message from any other broadcaster is passed on.
class LibraryManager : public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::ComponentListener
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

    //==== Audio entries: local samples and tracks by "path", store clips ("sample") by "id" =============
    // Index a local file in the Samples (under a minute) or Tracks tree: a node found by "path" is updated
    // in place, a new one is built outside the tree and a deep copy appended. Invalid for a missing file,
    // and from addTrack for a file no reader opens.
    juce::ValueTree addSample(juce::File& file, bool readTags);
    juce::ValueTree addTrack(juce::File& file, bool readTags);
    // The scanner's forms: the file's reader is already open, and the entry found by path is given.
    juce::ValueTree addSample(const juce::File& file, juce::AudioFormatReader& reader, juce::ValueTree existing);
    juce::ValueTree addTrack(const juce::File& file, juce::AudioFormatReader& reader, juce::ValueTree existing);
    // Fills the metadata a node lacks from the file its "path" names ("name", "length", "duration"...);
    // with tags read, the file's title, artist, album and genre replace the node's.
    void buildBasicMetaData(juce::ValueTree& node, bool readTags);
    // Skips "_p" files; a file of more than 59 whole seconds is a track, else a sample.
    juce::ValueTree addAudio(juce::File& file, bool readTags);

    // The first node of the whole library, depth first, whose property equals the value.
    juce::ValueTree getNodeWithProp(const juce::Identifier& property, const juce::var& value);
    juce::ValueTree getItemWithPath(const juce::String& path);
    juce::ValueTree getAssetNumber(int index);

    // Sorts the Samples tree by artist, then title, unless the library lock is busy.
    void sortSamples();
    // One submenu per run of one artist: samples with ids 100000 + index, tracks with ids index + 1.
    juce::PopupMenu getSamplesMenu();
    juce::PopupMenu getTracksMenu();
    enum class MenuIcon
    {
        triangle,
        list
    };
    // The views' icons for the menus' submenus (none until ui/ installs a maker). Returns the previous one.
    using MenuIconMaker = std::function<std::unique_ptr<juce::Drawable>(MenuIcon)>;
    static MenuIconMaker setMenuIconMaker(MenuIconMaker maker);

    // The store clip of that id; when the library has none, its record is asked of the service.
    juce::ValueTree getAsset(int clipId);
    bool isClipOwned(int clipId);
    // Creates or refreshes the store clip of the record's "id": it takes the record's properties and children.
    void addOrUpdateAsset(const juce::ValueTree& clip);
    // A record of a clip with a local file ("path", or a downloaded preview) as a sample or a track.
    void addOrUpdateClip(juce::ValueTree clip);
    void copyMeta(const juce::ValueTree& source);
    juce::StringArray getArtistList();
    juce::ValueTree getOrCreateTrackWithPath(juce::String path);
    juce::ValueTree getAssetFor(const juce::File& file);
    bool existsInLibrary(const juce::String& title);
    bool existsInLibrary(const juce::File& file);
    bool existsInLibrary(const juce::File& file, const juce::String& unused);
    void updateTrackFileInfo(juce::ValueTree& track, juce::ValueTree& info);
    void loadScene(juce::ValueTree) {}
    void saveScene(juce::ValueTree) {}
    // Removes an entry and its local files; a store clip's files only inside the library's own folders.
    void deleteItem(juce::ValueTree node);

    //==== Folder scanning ===========================================================================
    // Records the folder under "directories" and scans every recorded folder plus the downloads folder.
    void scanDirectory(juce::File& folder);
    // The folders become the library paths; the audio trees are emptied and exactly those are scanned.
    void rescanLibrary(juce::FileSearchPath folders);
    // Opens a new "Scan for Audio" window on this library; none in a headless host (see LibraryViews).
    void selectLibraryPaths();
    bool isScanning() const;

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

    // Has the library's web client fetch a web address into its local download file. A ".zip" that
    // arrives in the downloads folder is installed into the maker folder by the answer dispatch.
    void downloadFile(const juce::URL& address);

    //==== Pack downloads ============================================================================
    // Stops a running pack download (up to 1000 ms); then, for a plug-in name, looks the pack up, queues
    // a refresh of its details and fetches the presets it lists now.
    void downloadPack(const juce::String& plugin, int packId);
    bool isDownloadingPack(int packId) const;
    void cancelPackDownload();
    float getPackDLProgress() const;
    PackDownloader& getPackDownloader() noexcept;
    static constexpr int packStopTimeoutMs = 1000;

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
    juce::AudioThumbnailCache thumbnailCache { 40 };
    juce::AudioFormatManager formatManager;

    // The answer dispatch for the library's own client, newest answer first: pack and clip-pack details
    // are merged, a bought clip is marked owned, a downloaded archive is installed. Then one change
    // message. Other broadcasters' messages are passed on.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Each change of a tree the library listens to is announced; nothing registers it yet.
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { sendChangeMessage(); }
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override { sendChangeMessage(); }
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override { sendChangeMessage(); }
    void valueTreeParentChanged(juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeRedirected(juce::ValueTree&) override { sendChangeMessage(); }

private:
    // One stored answer of the dispatch; false ends the pass without a change message.
    bool dispatch(const API_Adaptor::Response& answer);
    void installArchive(const API_Adaptor::Response& answer);

    juce::ValueTree packsOf(const juce::String& plugin);
    juce::ValueTree findOrMakeByName(juce::ValueTree parent, const juce::String& name);
    static void merge(juce::ValueTree parent, const juce::ValueTree& answer);
    juce::ValueTree addLocal(juce::ValueTree tree, juce::ValueTree existing, const juce::File& file,
                             juce::AudioFormatReader* reader, bool readTags, bool isTrack);
    void fillMetaData(juce::ValueTree& node, const juce::File& file, juce::AudioFormatReader& reader, bool readTags);
    juce::PopupMenu menuOf(const juce::ValueTree& tree, int firstId, juce::Colour colour, MenuIcon icon);
    void startScan(const juce::StringArray& folders);
    void writeIndexes();

    std::unique_ptr<PackDownloader> packDownloader; // stopped before the indexes are written
    juce::CriticalSection lock;
    juce::FileSearchPath libraryPaths;
    std::array<std::atomic<bool>, 5> reached {};
    std::unique_ptr<LibraryReader> reader;
    std::unique_ptr<AudioScanner> scanner; // the running or last scan; replaced by each new one

    JUCE_DECLARE_WEAK_REFERENCEABLE(LibraryManager)
    JUCE_DECLARE_NON_COPYABLE(LibraryManager)
};
