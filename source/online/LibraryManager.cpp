#include "online/LibraryManager.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

namespace
{
const juce::Identifier nameId { "name" }, idId { "id" }, ownedId { "owned" }, packId { "pack" }, priceId { "price" },
    producerId { "producer_id" }, assetId { "asset" };

juce::String nodeName(const juce::String& plugin)
{
    const auto name = plugin.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return name.isNotEmpty() ? name : juce::String("invalid");
}

juce::StringArray namesIn(const juce::File& folder, int whatToFind, const juce::String& extension)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(whatToFind, false, "*", juce::File::FollowSymlinks::no))
        if (extension.isEmpty() || f.hasFileExtension(extension))
            names.addIfNotAlreadyThere(extension.isEmpty() ? f.getFileName() : f.getFileNameWithoutExtension());
    return names;
}

juce::StringArray inBothPresetFolders(const juce::String& relative, int whatToFind, const juce::String& extension)
{
    juce::StringArray names;
    for (const auto& root : { factoryPresetDir(), presetDir() })
        names.addArray(namesIn(root.getChildFile(relative), whatToFind, extension));
    names.removeDuplicates(false);
    names.sortNatural();
    return names;
}
} // namespace

juce::ValueTree LibraryManager::getPresetsListFor(const juce::String& plugin)
{
    const juce::ScopedLock sl(lock);
    return presets.getOrCreateChildWithName(nodeName(plugin), nullptr);
}

juce::ValueTree LibraryManager::getPreset(const juce::String& plugin, const juce::String& name)
{
    const juce::ScopedLock sl(lock);
    return getPresetsListFor(plugin).getChildWithProperty(nameId, name);
}

juce::StringArray LibraryManager::listPresetPacks(const juce::String& plugin) const
{
    return inBothPresetFolders(toPathComponentName(plugin), juce::File::findDirectories, {});
}

juce::StringArray LibraryManager::listPresetsInPack(const juce::String& plugin, const juce::String& pack) const
{
    return inBothPresetFolders(toPathComponentName(plugin) + "/" + toPathComponentName(pack), juce::File::findFiles,
                               ".fx");
}

bool LibraryManager::isPresetOwned(const juce::ValueTree& preset, int userId) const
{
    if (! preset.isValid())
        return false;
    const auto asset = preset.getChildWithName(assetId);
    return static_cast<double>(preset.getProperty(priceId, 0)) <= 0.0 || preset[packId].toString() == "Core"
           || static_cast<bool>(preset[ownedId]) || static_cast<bool>(asset[ownedId])
           || (userId != -1 && static_cast<int>(preset.getProperty(producerId, -1)) == userId);
}

bool LibraryManager::isClipOwned(int clipId)
{
    const juce::ScopedLock sl(lock);
    return static_cast<bool>(clips.getChildWithProperty(idId, clipId)[ownedId]);
}

juce::ValueTree LibraryManager::getAsset(int clipId)
{
    const juce::ScopedLock sl(lock);
    return clips.getChildWithProperty(idId, clipId);
}

void LibraryManager::addOrUpdateAsset(const juce::ValueTree& clip)
{
    if (! clip.hasProperty(idId))
        return;
    const juce::ScopedLock sl(lock);
    auto existing = clips.getChildWithProperty(idId, clip[idId]);
    if (! existing.isValid())
    {
        clips.appendChild(clip.createCopy(), nullptr);
        return;
    }
    for (int i = 0; i < clip.getNumProperties(); ++i)
        existing.setProperty(clip.getPropertyName(i), clip[clip.getPropertyName(i)], nullptr);
}

juce::ValueTree LibraryManager::getPackMeta(const juce::String& plugin, const juce::String& pack)
{
    const juce::ScopedLock sl(lock);
    auto forPlugin = packs.getOrCreateChildWithName(nodeName(plugin), nullptr);
    auto record = forPlugin.getChildWithProperty(nameId, pack);
    if (! record.isValid())
    {
        record = juce::ValueTree("pack");
        record.setProperty(nameId, pack, nullptr);
        forPlugin.appendChild(record, nullptr);
    }
    return record;
}
