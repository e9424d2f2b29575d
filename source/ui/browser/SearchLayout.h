#pragma once

#include "framework/state/SearchParameters.h"
#include "online/API_Adaptor.h"
#include "ui/browser/SearchBox.h"
#include "ui/browser/SearchCols.h"

#include <juce_data_structures/juce_data_structures.h>

class LibraryManager;

// The browser's search panel for one plug-in object. It gathers what the searches find into one result
// tree, "results", which its columns show: children "packs" of type "pack", each with its items under
// "presets", and the pseudo-pack "All" holding every item. Every merge into the tree runs under the
// process-wide searchLock, which is re-entrant; a thread that also needs the library lock takes
// searchLock first. The tree changes on background threads; the columns hand their work to the message
// thread. The panel uses the library's web client and its one search record.
//
// The local search runs on its own thread over copies of the plug-in's preset list and pack tree; the
// web service's answers are parsed on another. Message-thread changes of the tree first raise
// localSearchPending, so a running local search lets go of searchLock at its next entry.
class SearchLayout : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     public juce::AsyncUpdater,
                     public juce::Label::Listener,
                     public juce::Button::Listener,
                     public juce::ValueTree::Listener,
                     public juce::Timer
{
public:
    // Guards every browser's result tree, in every panel of the process.
    static juce::CriticalSection searchLock;
    static constexpr const char* noResultsText = "No results";

    explicit SearchLayout(InternalPlugin* plugin);
    ~SearchLayout() override;

    //==== Searching (message thread) =================================================================
    // Starts the search the library client's record describes; reset empties the results first.
    void refreshSearch(bool reset);
    void clearSearch();
    // On the local-search thread it runs the search; anywhere else it asks that thread for one.
    void searchLocal();
    // Re-lays the panel out when it is really on screen.
    void refreshUI();

    //==== Online answers =============================================================================
    // Merges one answer tree of a search (under searchLock) and asks for pages 2 and 3 by itself.
    void addOnlineResults(juce::ValueTree answer);
    // Marks every node below tree whose "id" is id as owned and asks its record again (message thread).
    void setOwned(juce::ValueTree tree, int id);
    // The parser thread's work for one answer.
    void parseResponseBackground(API_Adaptor::Response answer);

    bool isPackMode() const;
    void showLocalLibrary(bool on);
    void setSearchMode(SearchType type);
    void nextItem() {}
    void previousItem() {}

    // Whether a local search or the client's worker is busy.
    bool isSearching() const;
    bool isLocalSearchRunning() const { return searchThread.isThreadRunning(); }

    SearchBox& getSearchBox() noexcept { return searchBox; }
    juce::DrawableButton& getLocalButton() noexcept { return localButton; }
    juce::DrawableButton& getOnlineButton() noexcept { return onlineButton; }

    // Test hook: runs on the local-search thread before each entry it looks at.
    std::function<void()> beforeLocalEntry;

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
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void timerCallback() override;
    void labelTextChanged(juce::Label* label) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;
    void buttonClicked(juce::Button* button) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseDoubleClick(const juce::MouseEvent&) override {}
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    // The thread named "Preset Search": runs local searches while requests are pending.
    class SearchThread : public juce::Thread
    {
    public:
        explicit SearchThread(SearchLayout& owner) : juce::Thread("Preset Search"), layout(owner) {}
        ~SearchThread() override { stopThread(1000); }
        void run() override;

    private:
        SearchLayout& layout;
    };

    // The thread named "Online Results Parser": parses queued answers of the web service.
    class OnlineResultsParser : public juce::Thread
    {
    public:
        explicit OnlineResultsParser(SearchLayout& owner) : juce::Thread("Online Results Parser"), layout(owner) {}
        ~OnlineResultsParser() override;
        void addResponseToParse(API_Adaptor::Response answer);
        void run() override;

    private:
        SearchLayout& layout;
        juce::Array<API_Adaptor::Response> queue;
        juce::CriticalSection queueLock;
        bool running = false; // under queueLock: a thread has been started and has not found the queue empty
    };

    OnlineResultsParser& getParser() noexcept { return parser; }

private:
    void dispatchAnswers();
    void runLocalSearch();
    juce::String packNameForEntry(const juce::ValueTree& entry, bool& skip) const;
    bool localSearchShouldStop() const;
    juce::Rectangle<int> offlineBox() const;
    juce::ValueTree getOrCreate(juce::ValueTree parent, const juce::Identifier& type);
    juce::ValueTree findOrCreatePack(juce::ValueTree packs, const juce::String& name, bool& created);
    static void mergeItem(juce::ValueTree list, const juce::ValueTree& item, bool overwrite);

    juce::SharedResourcePointer<MySharedData> sharedData;
    LibraryManager* library = nullptr;
    API_Adaptor* api = nullptr;
    juce::WeakReference<InternalPlugin> plugin;
    juce::ValueTree focused { "focused" };
    juce::ValueTree results { "results" };
    SearchBox searchBox { "search", "search" };
    juce::DrawableButton localButton { "Local", juce::DrawableButton::ImageFitted };
    juce::DrawableButton onlineButton { "Online", juce::DrawableButton::ImageFitted };
    SearchCols columns;
    std::atomic<int> localSearchPending { 0 };
    SearchThread searchThread { *this };
    OnlineResultsParser parser { *this };
    // Made on the message thread at construction, copied by the workers for their posted calls.
    juce::WeakReference<SearchLayout> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SearchLayout)
    JUCE_DECLARE_NON_COPYABLE(SearchLayout)
};
