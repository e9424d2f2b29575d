/*
 * Builds the result tree that local and online searches share: a "packs" node, packs found by
 * exact name, and a "presets" list in a pack for its items. Presets and clips go into their own
 * pack and into the pack "All", as separate copies. The methods that add results take searchLock
 * themselves, which a thread already holding it may do again; the small helpers rely on their
 * caller's lock.
 */
#include "ui/browser/SearchLayout.h"

#include "framework/plugin/InternalPlugin.h"
#include "online/LibraryManager.h"

juce::ValueTree SearchLayout::getOrCreate(juce::ValueTree parent, const juce::Identifier& type)
{
    auto child = parent.getChildWithName(type);
    if (! child.isValid())
    {
        child = juce::ValueTree(type);
        parent.appendChild(child, nullptr);
    }
    return child;
}

juce::ValueTree SearchLayout::findOrCreatePack(juce::ValueTree packs, const juce::String& name, bool& created)
{
    created = false;
    // The match is case-sensitive, and the hasProperty test keeps a pack without a name from
    // matching an empty one.
    for (const auto& pack : packs)
        if (pack.hasProperty("name") && pack["name"].toString() == name)
            return pack;

    juce::ValueTree pack("pack");
    pack.setProperty("name", name, nullptr);
    packs.appendChild(pack, nullptr);
    created = true;
    return pack;
}

void SearchLayout::mergeItem(juce::ValueTree list, const juce::ValueTree& item, bool overwrite)
{
    // A missing "id" equals a missing "id": of several items without one, the first stands for them all.
    auto entry = list.getChildWithProperty("id", item["id"]);
    if (! entry.isValid())
    {
        // A local preset without an id and an online one with id 12 still meet here when both are
        // called "Warm Pad", in upper or lower case.
        const auto name = item["name"].toString();
        for (const auto& child : list)
            if (child["name"].toString().equalsIgnoreCase(name))
            {
                entry = child;
                break;
            }
    }

    // A tree can have only one parent, so each list gets its own copy. Without overwrite a listed
    // entry stays as it is, which lets online data outlast a later local match.
    if (! entry.isValid())
        list.appendChild(item.createCopy(), nullptr);
    else if (overwrite)
        entry.copyPropertiesAndChildrenFrom(item, nullptr);
}

void SearchLayout::addPresetResultToPack(const juce::String& packName, juce::ValueTree item, bool overwrite)
{
    if (! item.isValid())
        return;

    const juce::ScopedLock sl(searchLock);
    auto packs = getOrCreate(results, "packs");

    bool created = false;
    auto all = findOrCreatePack(packs, "All", created);
    if (created)
        all.setProperty("id", -1, nullptr);

    const auto name = packName.isNotEmpty() ? packName : juce::String("User");
    auto pack = findOrCreatePack(packs, name, created);
    if (created)
        refreshPack(pack);

    auto packList = getOrCreate(pack, "presets");
    auto allList = getOrCreate(all, "presets");
    mergeItem(packList, item, overwrite);
    // For an item whose pack is itself called "All" both handles are the same node, so one merge
    // is enough.
    if (allList != packList)
        mergeItem(allList, item, overwrite);
}

void SearchLayout::parseAudioClipsTree(juce::ValueTree clips)
{
    const juce::ScopedLock sl(searchLock);
    results.setProperty("searchtype", "clips", nullptr);
    auto packs = getOrCreate(results, "packs");
    bool created = false;
    auto allList = getOrCreate(findOrCreatePack(packs, "All", created), "presets");

    for (const auto& clip : clips)
    {
        auto packName = clip["pack"].toString();
        if (packName.isEmpty())
            packName = "User";
        auto pack = findOrCreatePack(packs, packName, created);
        if (created)
            refreshPack(pack);
        auto packList = getOrCreate(pack, "presets");

        // Here the id alone decides and the first clip with it stays: there is no fallback to the
        // name and no overwriting.
        for (auto list : { allList, packList })
            if (! list.getChildWithProperty("id", clip["id"]).isValid())
                list.appendChild(clip.createCopy(), nullptr);
    }
}

void SearchLayout::addPackResult(juce::ValueTree record)
{
    auto name = record["name"].toString();
    if (name.isEmpty())
        name = record["pack_name"].toString();
    if (name.isEmpty())
        return;

    const juce::ScopedLock sl(searchLock);
    auto packs = getOrCreate(results, "packs");
    bool created = false;
    auto pack = findOrCreatePack(packs, name, created);
    // Replaces the pack's properties but not its children, so presets merged earlier stay.
    pack.copyPropertiesFrom(record, nullptr);
    // A record known only by "pack_name" is still found, shown and merged by its name.
    pack.setProperty("name", name, nullptr);

    if (library == nullptr)
        return;
    const auto pluginName = plugin != nullptr ? plugin->getName() : juce::String();
    // A plug-in called "Sampler" looks among the audio packs, since its name contains "sample".
    const bool audio = pluginName.containsIgnoreCase("sample") || pluginName.containsIgnoreCase("audio");
    const juce::ScopedLock libraryLock(library->getLock());
    const auto meta = audio ? library->getAudioPackMeta(name) : library->getPackMeta(pluginName, name);
    // The library's record wins, but a stub it has just made for the name (no "id" yet) would only wipe
    // what the service sent.
    if (meta.isValid() && meta.hasProperty("id"))
        for (int i = 0; i < meta.getNumProperties(); ++i)
            if (const auto key = meta.getPropertyName(i); key != juce::Identifier("name"))
                pack.setProperty(key, meta[key], nullptr);
}
