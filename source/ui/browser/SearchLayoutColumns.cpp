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
                pack.copyPropertiesFrom(meta, nullptr);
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
            pack.copyPropertiesFrom(meta, nullptr);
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
