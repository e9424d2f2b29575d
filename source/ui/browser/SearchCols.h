#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

class API_Adaptor;
class InternalPlugin;
class MySharedData;
class SearchLayout;

// The result area of the browser's search panel: packs on the left, the rows of the focused pack on the
// right, each column in its own viewport. It follows the result tree its search panel hands over: the
// tree's listener callbacks come on whichever thread merged into it, so they only mark a refresh as
// pending and post at most one message, which then reads the tree under the search lock on the message
// thread. Clicks focus packs, select, buy or download rows; a double click loads a row into the plug-in.
// Message thread, except the tree callbacks.
class SearchCols : public ColorShiftingComponent, public juce::ScrollBar::Listener, public juce::ValueTree::Listener
{
public:
    class PackColumn;
    class PresetColumn;

    explicit SearchCols(InternalPlugin* plugin);
    ~SearchCols() override;

    // The tree the columns show; the component listens to it from now on.
    void linkSearchResults(juce::ValueTree& tree);

    // Rebuilds the cards and the focused pack's rows from the tree, once the component is really showing.
    void refreshUI();
    // Asks for more rows of the focused pack while its rows do not yet fill the column.
    void checkForMorePresets();
    // Fetches the row's file unless its local copy exists.
    void downloadAsset(juce::ValueTree& row);

    PackColumn& getPackColumn() noexcept { return *packColumn; }
    PresetColumn& getPresetColumn() noexcept { return *presetColumn; }
    juce::Viewport& getPackViewport() noexcept { return packViewport; }
    juce::Viewport& getPresetViewport() noexcept { return presetViewport; }
    // How many posted refreshes have run: at most one per message-thread turn, however many merges.
    int getNumTreeRefreshes() const noexcept { return treeRefreshes.load(); }

    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeRedirected(juce::ValueTree& tree) override;

private:
    void postTreeRefresh();
    void runTreeRefresh();
    SearchLayout* findSearchLayout();
    void rowPressed(int index, const juce::MouseEvent& e);
    void cardPressed(juce::ValueTree pack, const juce::MouseEvent& e);
    static bool isAtBottom(const juce::ScrollBar& bar);

    juce::WeakReference<InternalPlugin> plugin;
    juce::SharedResourcePointer<MySharedData> sharedData;
    API_Adaptor* api = nullptr;
    juce::ValueTree results;
    std::unique_ptr<PackColumn> packColumn;
    std::unique_ptr<PresetColumn> presetColumn;
    juce::Viewport packViewport, presetViewport; // destroyed before the columns they show
    std::atomic<bool> refreshPending { false };
    std::atomic<int> treeRefreshes { 0 };

    JUCE_DECLARE_NON_COPYABLE(SearchCols)
};
