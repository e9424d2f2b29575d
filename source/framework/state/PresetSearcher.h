#pragma once

#include "framework/plugin/InternalPlugin.h"

#include <array>

// The plug-in object's "Preset Searching" thread. For the master object only it keeps the preset names
// list and the presets tree in step with the preset folders (a quick refresh walks the folders; a deep
// refresh, once shortly after start, fills library entries from their files and drops stale ones) and
// runs the preset browser's local text searches. The thread reads files and copies of trees; every
// change to a tree is posted to the message thread.
class InternalPlugin::PresetSearcher : public juce::Thread, private juce::Timer
{
public:
    enum Mode
    {
        searchMode = 0,
        quickRefreshMode = 1,
        deepRefreshMode = 2,
        finishedMode = 3
    };

    static constexpr int timerPeriodMs = 400;
    static constexpr int stopTimeoutMs = 1000;

    explicit PresetSearcher(InternalPlugin& ownerPlugin);
    ~PresetSearcher() override;

    //==== Message thread =============================================================================
    // Searches a copy of the owner's presets tree; matches are appended to results as they are found.
    void triggerSearch(const SearchParameters& search, juce::ValueTree results);
    void startQuickRefresh();
    bool isDeepRefreshDone() const noexcept { return deepRefreshDone.load(); }
    int getMode() const noexcept { return mode.load(); }
    const SearchParameters& getSearchRecord() const noexcept { return searchRecord; }

    //==== The matching itself (any thread) ===========================================================
    // The keys tried, in order.
    static const std::array<juce::Identifier, 7>& searchKeys();
    // White-space separated terms; a quoted stretch is one term (without its quotes).
    static juce::StringArray searchTerms(const juce::String& text);
    static bool matches(const juce::ValueTree& entry, const juce::StringArray& terms);
    // The entries of presets that match, in order; stops early when stop() turns true.
    static juce::Array<juce::ValueTree> findMatches(const juce::ValueTree& presets, const juce::StringArray& terms,
                                                    const std::function<bool()>& stop = {});

private:
    void timerCallback() override;
    void run() override;

    //==== This thread ================================================================================
    void search();
    void quickRefresh();
    void deepRefresh();
    void addPresetFromDir(const juce::File& folder, bool mayRename);
    // Reads the preset file of an entry: the tree its missing properties come from (invalid when none).
    juce::ValueTree readEntryFile(const juce::ValueTree& entry);

    //==== Message thread =============================================================================
    void applyDeepRefresh(const juce::Array<juce::ValueTree>& filled);
    void cleanPresets();
    void post(std::function<void(InternalPlugin&)> f);
    juce::String ownerName() const;

    SearchParameters searchRecord;
    juce::ValueTree results;
    juce::WeakReference<InternalPlugin> owner;
    std::atomic<bool> deepRefreshDone { false };
    std::atomic<int> mode { searchMode };
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ValueTree snapshot; // the copy this thread reads, taken on the message thread before each start

    JUCE_DECLARE_NON_COPYABLE(PresetSearcher)
};
