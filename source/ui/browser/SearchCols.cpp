/*
 * Shows the search results in two scrolling columns, packs on the left and the focused pack's
 * presets or clips on the right, and asks for more when the user reaches the end. Changes to the
 * result tree arrive on another thread and are gathered into one message, whose refresh reads the
 * tree under SearchLayout::searchLock and fills the columns. Scrolling to the bottom, or a list
 * too short to scroll, requests the next page through api. The last search is guarded by a lock of
 * api's own.
 */
#include "ui/browser/SearchCols.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"
#include "ui/browser/AssetURL.h"
#include "ui/browser/SearchColsPackItem.h"
#include "ui/browser/SearchColsPresetColumn.h"
#include "ui/browser/SearchLayout.h"
#include "ui/toolkit/RefreshReadiness.h"

SearchCols::SearchCols(InternalPlugin* p)
    : plugin(p), packColumn(std::make_unique<PackColumn>()), presetColumn(std::make_unique<PresetColumn>())
{
    // False leaves ownership with the unique_ptr members; otherwise the viewport would delete the
    // column as well.
    packViewport.setViewedComponent(packColumn.get(), false);
    presetViewport.setViewedComponent(presetColumn.get(), false);
    addAndMakeVisible(packViewport);
    addAndMakeVisible(presetViewport);
    packViewport.getVerticalScrollBar().addListener(this);
    presetViewport.getVerticalScrollBar().addListener(this);
    // True also delivers the mouse events of all nested children.
    addMouseListener(this, true);
    packViewport.setScrollBarPosition(false, true); // the vertical bar on the left
    packViewport.setScrollBarsShown(true, false);
    presetViewport.setScrollBarsShown(true, false);
    // Without a library api stays null, and paging and downloads do nothing.
    if (auto* library = sharedData->getLibrary())
        api = &library->api;
}

SearchCols::~SearchCols()
{
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        results.removeListener(this);
    }
    packViewport.getVerticalScrollBar().removeListener(this);
    presetViewport.getVerticalScrollBar().removeListener(this);
    removeMouseListener(this);
}

void SearchCols::linkSearchResults(juce::ValueTree& tree)
{
    const juce::ScopedLock sl(SearchLayout::searchLock);
    // Listeners belong to this ValueTree object, not to the data it refers to. Removing this one
    // before the assignment keeps valueTreeRedirected() from firing, so linking a tree posts no
    // refresh by itself.
    results.removeListener(this);
    results = tree;
    results.addListener(this);
}

SearchLayout* SearchCols::findSearchLayout() { return findParentComponentOfClass<SearchLayout>(); }

void SearchCols::resized()
{
    const int w = getWidth(), h = getHeight();
    const int packWidth = int(float(w) * 0.4f);
    packViewport.setBounds(0, 0, packWidth, h);
    presetViewport.setBounds(packWidth, 0, w - packWidth, h);
    const int packBar = packViewport.getScrollBarThickness();
    const int presetBar = presetViewport.getScrollBarThickness();
    // Only the horizontal placement is set here. The y position is the viewport's scroll offset,
    // so changing it would make the column jump.
    packColumn->setBounds(packBar + 4, packColumn->getY(), juce::jmax(0, packViewport.getWidth() - 4 - packBar),
                          packColumn->getHeight());
    presetColumn->setBounds(4, presetColumn->getY(), juce::jmax(0, presetViewport.getWidth() - 4 - presetBar),
                            presetColumn->getHeight());
}

//==== The result tree ===================================================================================
// Called on the merging thread: only the flag is touched there. The first change since the last refresh
// posts the one message that handles them all.
void SearchCols::postTreeRefresh()
{
    // exchange() returns the previous value: true means a message is already waiting, and it will
    // pick up this change too.
    if (refreshPending.exchange(true))
        return;
    // The columns may be deleted before the message runs; the safe pointer is null by then.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<SearchCols>(this)] {
        if (safe != nullptr)
            safe->runTreeRefresh();
    });
}

void SearchCols::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) { postTreeRefresh(); }
void SearchCols::valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) { postTreeRefresh(); }
// A removal by itself posts no refresh.
void SearchCols::valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) {}
void SearchCols::valueTreeRedirected(juce::ValueTree&) { postTreeRefresh(); }

void SearchCols::runTreeRefresh()
{
    // Cleared before the tree is read. A change that comes in during the refresh then posts a new
    // message; if the flag were cleared at the end, that change could go unseen.
    refreshPending.store(false);
    ++treeRefreshes;

    juce::ValueTree packs;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        packs = results.getChildWithName("packs");
    }
    if (packs.isValid())
        packColumn->addPacks(packs);
    refreshUI();
    for (int i = 0; i < packColumn->getNumCards(); ++i)
        packColumn->getCard(i)->refreshUI();
}

void SearchCols::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;

    juce::ValueTree packs;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        packs = results.getChildWithName("packs");
    }
    if (! packs.isValid())
        return;
    packColumn->addPacks(packs);

    if (const auto pack = packColumn->focusedPack; pack.isValid())
    {
        juce::ValueTree list;
        {
            const juce::ScopedLock sl(SearchLayout::searchLock);
            // Clips are used only if the pack has no "presets" child at all; an empty one still
            // counts and gives an empty list.
            list = pack.getChildWithName("presets");
            if (! list.isValid())
                list = pack.getChildWithName("clips");
        }
        if (list.isValid())
        {
            const juce::ScopedLock sl(SearchLayout::searchLock);
            presetColumn->setPresets(list);
        }
        // Has to follow setPresets(), because it compares the number of rows now shown with the
        // number the pack should have.
        checkForMorePresets();
    }
}

//==== Paging ===========================================================================================
bool SearchCols::isAtBottom(const juce::ScrollBar& bar)
{
    // The bottom counts as reached 15 units early: with a total of 600, a visible range ending at
    // 585 is enough. A total below 31 doesn't count.
    const auto total = int(bar.getRangeLimit().getEnd());
    return bar.isVisible() && total >= 31 && bar.getCurrentRange().getEnd() + 15.0 >= double(total);
}

void SearchCols::scrollBarMoved(juce::ScrollBar* bar, double)
{
    if (bar == nullptr || api == nullptr || ! isAtBottom(*bar))
        return;

    if (bar == &packViewport.getVerticalScrollBar())
    {
        juce::ValueTree packs;
        int known = 0;
        {
            const juce::ScopedLock sl(SearchLayout::searchLock);
            packs = results.getChildWithName("packs");
            known = packs.getNumChildren();
        }
        // Packs already in the tree are shown first, one more page of cards at a time. The next
        // page is requested only when maxItems covers all known packs and no request is running.
        if (packs.isValid() && packColumn->maxItems < known)
        {
            packColumn->maxItems += PackColumn::pageOfCards;
            packColumn->addPacks(packs);
        }
        else if (! api->isThreadRunning())
        {
            api->nextPageOfSearchResults();
        }
        return;
    }

    if (bar == &presetViewport.getVerticalScrollBar() && ! api->isThreadRunning())
    {
        if (const auto pack = packColumn->focusedPack; pack.isValid())
        {
            int id = -1;
            {
                const juce::ScopedLock sl(SearchLayout::searchLock);
                // The id is copied under the tree's lock, which is released before api's lock is
                // taken. The two are never held together here, so they can't block each other in
                // opposite order.
                id = pack.getProperty("id", -1);
            }
            const juce::ScopedLock sl(api->searchLock);
            api->lastSearch.packId = id;
        }
        api->nextPageOfSearchResults();
    }
}

void SearchCols::checkForMorePresets()
{
    const auto pack = packColumn->focusedPack;
    if (api == nullptr || ! pack.isValid())
        return;

    // A pack that states no "preset_count" counts as having one preset, so an empty list still
    // leads to a request.
    int shown = 0, inPack = 0, declared = 1, id = -1;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        shown = presetColumn->presetList.getNumChildren();
        inPack = pack.getChildWithName("presets").getNumChildren();
        declared = pack.getProperty("preset_count", 1);
        id = pack.getProperty("id", -1);
    }
    // A visible scroll bar means scrollBarMoved() handles the paging. Otherwise the larger count
    // decides: 12 declared and 8 in the tree with 8 shown goes on, 8 declared stops here.
    if (presetViewport.getVerticalScrollBar().isVisible() || juce::jmax(declared, inPack) <= shown)
        return;

    const auto search = api->getLastSearch();
    // The next page is right only if the last search already covers this list: a text search for a
    // pack without an id, or a search for this very pack without text. With pack 7 focused and a
    // last search for pack 3, the focused card is asked to view its items instead.
    if ((id == -1 && search.searchText.isNotEmpty()) || (search.packId == id && search.searchText.isEmpty()))
        api->nextPageOfSearchResults();
    else if (auto* card = packColumn->getFocusedCard())
        card->viewPackItems();
}

void SearchCols::downloadAsset(juce::ValueTree& row)
{
    juce::URL url;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        // Only building the address needs the tree, so the lock is gone before the disk is
        // checked. A file that is already there isn't downloaded again.
        url = getAssetURL(row);
    }
    if (api != nullptr && ! url.isEmpty() && ! getLocalFileForDownload(url).exists())
        api->download(url);
}
