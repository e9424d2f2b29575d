#include "ui/browser/SearchLayout.h"

#include "framework/plugin/InternalPlugin.h"
#include "online/LibraryManager.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/SearchColsPackColumn.h"
#include "ui/browser/SearchColsPresetColumn.h"

void SearchLayout::refreshPack(juce::ValueTree pack)
{
    if (library == nullptr || ! pack.isValid())
        return;

    const juce::ScopedLock sl(searchLock);
    const juce::ScopedLock libraryLock(library->getLock());
    const int id = pack.getProperty("id", -1);
    const auto name = pack.getProperty("name", "User").toString();
    const auto pluginName = plugin != nullptr ? plugin->getName() : juce::String();

    // Found by name, the library's record may spell it in its own case (it stores proper names). The merges
    // find a pack by the exact name they gave it, so a rename here would make the next merge of the same
    // pack (a local search run again) create a second card.
    const auto takeKeepingName = [&](const juce::ValueTree& meta) {
        pack.copyPropertiesFrom(meta, nullptr);
        pack.setProperty("name", name, nullptr);
    };
    const auto takeIfSame = [&](const juce::ValueTree& meta) {
        if (meta.getNumProperties() > 0 && meta["name"].toString() == name && int(meta.getProperty("id", -1)) == id)
            pack.copyPropertiesFrom(meta, nullptr);
    };

    if (! isClipSearch())
    {
        juce::ValueTree meta;
        if (id != -1)
        {
            meta = library->getPackMeta(pluginName, id);
            takeIfSame(meta);
        }
        if (! meta.isValid())
        {
            meta = library->getPackMeta(pluginName, name);
            if (meta.getNumProperties() > 0)
                takeKeepingName(meta);
        }
        return;
    }

    juce::ValueTree meta;
    if (id != -1)
    {
        meta = library->getAudioPackMeta(id);
        takeIfSame(meta);
    }
    if (! meta.isValid())
    {
        meta = library->getAudioPackMeta(name);
        if (meta.getNumProperties() > 0)
            takeKeepingName(meta);
    }
    if (! pack.hasProperty("producer") && api != nullptr)
    {
        if (id == -1 && name.isNotEmpty())
            api->getAudioPackInfo(name);
        else if (id != -1)
            api->getAudioPackInfo(id);
    }
}

void SearchLayout::selectionChanged()
{
    const juce::ScopedLock sl(searchLock);
    auto& rows = columns.getPresetColumn();
    auto& packs = columns.getPackColumn();
    if (rows.selectedRow.isValid())
        focused = rows.selectedRow;
    else if (packs.focusedPack.isValid())
        focused = packs.focusedPack;
    else
        focused = juce::ValueTree();

    if (auto* window = findParentComponentOfClass<PresetBrowserLayout>())
        window->selectionChanged(focused);
}
