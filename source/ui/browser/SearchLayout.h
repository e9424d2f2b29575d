#pragma once

#include "framework/state/SearchParameters.h"
#include "ui/browser/SearchCols.h"

#include <juce_data_structures/juce_data_structures.h>

class LibraryManager;

// The browser's search panel for one plug-in object. It gathers what the searches find into one result
// tree, "results", which its columns show: children "packs" of type "pack", each with its items under
// "presets", and the pseudo-pack "All" holding every item. Every merge into the tree runs under the
// process-wide searchLock, which is re-entrant; a thread that also needs the library lock takes
// searchLock first. The tree changes on background threads; the columns hand their work to the message
// thread. The panel uses the library's web client and its one search record.
class SearchLayout : public ColorShiftingComponent
{
public:
    // Guards every browser's result tree, in every panel of the process.
    static juce::CriticalSection searchLock;

    explicit SearchLayout(InternalPlugin* plugin);
    ~SearchLayout() override;

    //==== Merges (any thread; each takes searchLock) ================================================
    // Puts a preset into its pack and into "All": an entry of the same "id", else of the same "name"
    // ignoring case, takes the item's properties and children only when overwrite is set.
    void addPresetResultToPack(const juce::String& pack, juce::ValueTree item, bool overwrite);
    // Puts each clip into its "pack" ("User" when it has none) and into "All", by "id" only, never
    // replacing an entry; marks the tree as a clip search.
    void parseAudioClipsTree(juce::ValueTree clips);
    // Creates or updates the pack of the record's "name" (else its "pack_name"); the library's record of
    // the pack wins over the service's.
    void addPackResult(juce::ValueTree pack);

    //==== Driven by the columns (message thread, or a merge) ========================================
    // Fills a pack node from the library's pack records; a clip pack without producer asks its details.
    void refreshPack(juce::ValueTree pack);
    // Points focused at the selected row, else the focused pack, else at nothing.
    void selectionChanged();

    juce::ValueTree& getResults() noexcept { return results; }
    const juce::ValueTree& getFocused() const noexcept { return focused; }
    SearchCols& getColumns() noexcept { return columns; }
    InternalPlugin* getPlugin() const noexcept { return plugin.get(); }
    SearchParameters getSearchParams() const;
    // Searches for clips (the "Sample Player") rather than presets.
    bool isClipSearch() const;

    void resized() override;

private:
    juce::ValueTree getOrCreate(juce::ValueTree parent, const juce::Identifier& type);
    juce::ValueTree findOrCreatePack(juce::ValueTree packs, const juce::String& name, bool& created);
    static void mergeItem(juce::ValueTree list, const juce::ValueTree& item, bool overwrite);

    juce::SharedResourcePointer<MySharedData> sharedData;
    LibraryManager* library = nullptr;
    API_Adaptor* api = nullptr;
    juce::WeakReference<InternalPlugin> plugin;
    juce::ValueTree focused { "focused" };
    juce::ValueTree results { "results" };
    SearchCols columns;

    JUCE_DECLARE_NON_COPYABLE(SearchLayout)
};
