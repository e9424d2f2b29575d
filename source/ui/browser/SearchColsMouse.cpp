/*
 * Turns mouse presses in the two columns into focusing, selecting, buying, downloading and
 * loading. A single press is traced upward from the clicked component to a row or a card and
 * handed to the matching handler; a double click works on the row alone. Node properties are
 * copied to locals under SearchLayout::searchLock, and that lock is released before the api or the
 * plug-in is called. The api's own searchLock guards lastSearch and is taken separately, so the
 * two are not nested here.
 */
#include "ui/browser/SearchCols.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"
#include "ui/browser/AssetURL.h"
#include "ui/browser/NodePopup.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/SearchColsPackItem.h"
#include "ui/browser/SearchColsPresetItem.h"
#include "ui/browser/SearchLayout.h"

void SearchCols::mouseDown(const juce::MouseEvent& e)
{
    int rowIndex = -1;
    PackColumn::PackItem* card = nullptr;
    // The walk stops at the first row or card it meets. Reaching this component means empty
    // background, which leaves rowIndex at -1 and card null, so neither handler runs.
    for (auto* c = e.eventComponent; c != nullptr && c != this; c = c->getParentComponent())
    {
        if (presetColumn->getNumRows() > 0 && (rowIndex = presetColumn->indexOfRow(c)) >= 0)
            break;
        if ((card = packColumn->findCard(c)) != nullptr)
            break;
    }

    if (rowIndex >= 0)
        rowPressed(rowIndex, e);
    else if (card != nullptr)
        cardPressed(card->packNode, e);

    checkForMorePresets();
    if (auto* layout = findSearchLayout())
        layout->selectionChanged();
}

void SearchCols::rowPressed(int index, const juce::MouseEvent& e)
{
    auto* item = presetColumn->getRow(index);
    // The row's own node: rows skip nameless children of the list, so the list's child at the row's index
    // may be another item.
    auto row = item->getNode();
    presetColumn->selectRow(row);

    juce::ValueTree pack;
    juce::URL url;
    bool clip = false;
    int id = -1;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        // The row's parent is its list and the list's parent is the pack, hence two steps up. A
        // row detached from its tree yields an invalid pack, and the focus then stays where it is.
        pack = row.getParent().getParent();
        url = getAssetURL(row);
        clip = row.hasProperty("title");
        id = row.getProperty("id", -1);
    }
    // Refocusing restarts the card animation and lays the column out again, so it is skipped when
    // the pack already has the focus.
    if (pack.isValid() && pack != packColumn->focusedPack)
        packColumn->setFocusedPack(pack);

    if (sharedData->isUserAdmin() && e.mods.isPopupMenu())
    {
        // createCopy is deep, so the popup gets a detached tree that later merges into the results
        // do not change.
        const juce::ScopedLock sl(SearchLayout::searchLock);
        displayAsPopup(row.createCopy());
    }

    // Only the rightmost 20 pixels act as a button: in a row 300 wide, x = 280 merely selects and
    // x = 281 goes on. The first such press fetches the file; once it exists, a press purchases.
    if (api == nullptr || e.getEventRelativeTo(item).x <= item->getWidth() - 20)
        return;
    if (! getLocalFileForDownload(url).exists())
        downloadAsset(row);
    else if (clip)
        api->purchaseAudioClip(id);
    else
        api->purchase_preset(id);
}

// The pack comes by value: a ValueTree is a counted handle to a shared node, so the node outlives
// the card should a refresh delete it.
void SearchCols::cardPressed(juce::ValueTree pack, const juce::MouseEvent& e)
{
    packColumn->setFocusedPack(pack);
    if (auto* layout = findSearchLayout())
        layout->refreshPack(pack);

    int id = -1;
    juce::String name;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        auto list = pack.getChildWithName("presets");
        if (! list.isValid())
            list = pack.getChildWithName("clips");
        if (list.isValid())
            presetColumn->setPresets(list);
        else
            presetColumn->clear();
        id = pack.getProperty("id", -1);
        name = pack["name"].toString();
    }

    if (api != nullptr)
    {
        SearchParameters search;
        {
            const juce::ScopedLock sl(api->searchLock);
            // The id wins over the name, and each case resets the other, so the search filters by
            // one of them. Id 42 gives packId 42 and an empty packName; a pack with neither keeps
            // the previous filter.
            if (id != -1)
            {
                api->lastSearch.packId = id;
                api->lastSearch.packName = {};
            }
            else if (name.isNotEmpty())
            {
                api->lastSearch.packId = -1;
                api->lastSearch.packName = name;
            }
        }
        api->reset();
        {
            const juce::ScopedLock sl(api->searchLock);
            // Paging is set after reset(), and the copy is taken in the same locked scope, so
            // refreshSearch gets a consistent search that starts at page 1.
            api->lastSearch.page = 1;
            api->lastSearch.numPages = 1;
            search = api->lastSearch;
        }
        api->refreshSearch(search, true);
    }
    presetViewport.getVerticalScrollBar().setCurrentRangeStart(0.0, juce::sendNotificationAsync);

    if (sharedData->isUserAdmin() && e.mods.isPopupMenu())
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        displayAsPopup(pack.createCopy());
    }
}

void SearchCols::mouseDoubleClick(const juce::MouseEvent& e)
{
    const int index = presetColumn->indexOfRow(e.eventComponent);
    if (index < 0 || plugin == nullptr)
        return;
    auto row = presetColumn->getRow(index)->getNode();

    auto* window = findParentComponentOfClass<PresetBrowserLayout>();
    const auto search = api != nullptr ? api->getLastSearch() : SearchParameters();
    if (search.searchType == presetsAndPacks)
    {
        juce::ValueTree copy;
        juce::String name;
        {
            const juce::ScopedLock sl(SearchLayout::searchLock);
            if (! row.hasProperty("name"))
                return;
            copy = row.createCopy();
            name = row["name"].toString();
        }
        plugin->updateLibraryMeta(copy, false);
        plugin->loadPreset(name, false);
        if (window != nullptr)
            window->setVisible(false);
        return;
    }

    juce::File file;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        const auto url = getAssetURL(row);
        const auto path = row["path"].toString();
        // A URL takes precedence over the path. The absolute-path test matters because juce::File
        // asserts on relative paths; with neither usable, file stays empty, does not exist, and
        // the row goes to downloadAsset.
        if (url.isEmpty() && juce::File::isAbsolutePath(path))
            file = juce::File(path);
        else if (! url.isEmpty())
            file = getLocalFileForDownload(url);
    }
    if (file.existsAsFile())
    {
        plugin->loadAudio(file);
        if (window != nullptr)
            window->setVisible(false);
    }
    else
    {
        downloadAsset(row);
    }
}
