/*
 * Resolves preset names to files, loads and saves them, steps through them and tracks who owns
 * them. A load turns the name into a file, copies the file's properties into the metadata and
 * queues the state node, while a name without a file becomes a download request. Calls to load or
 * download from other threads are posted to the message thread. The metadata is read and written
 * under stateHandlesLock, the names list under presetNamesLock and the last requested name under
 * requestLock. Saving holds presetLock as well, which a running state load also takes.
 */
#include "framework/plugin/InternalPlugin.h"

#include "framework/state/PlugLoadSave.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/PresetSearcher.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"

// Presets: ".fx" files (XML of a "Preset" tree) in Presets/{plug-in}/{pack}/ of the user's and the
// machine-wide maker folders. Loading reads the file here and hands the plug-in node to the load/save
// thread, which applies it behind the loading fade.

namespace PresetIds
{
// legacyState is a property of the preset holding the old hexadecimal text form of the node. It is
// not the live state member.
const juce::Identifier preset { "Preset" }, name { "name" }, presetName { "preset_name" }, pack { "pack" },
    productName { "product_name" }, productVersion { "product_version" }, owned { "owned" }, legacyState { "state" },
    asset { "asset" }, id { "id" }, assetId { "asset_id" }, assetClip { "asset_clip" },
    pluginVersion { "plugin_version" };
} // namespace PresetIds

namespace
{
constexpr int loadStopTimeoutMs = 6000;
const juce::String debugDumpFileName { "vt_debug_recursive.txt" };

// The name given to the last downloadPreset that sent a request, shared by every plug-in object.
struct LastDownloadRequest
{
    juce::CriticalSection lock;
    juce::String name;
};

// The function-local static is built on the first call, and C++ makes that thread-safe, so no
// static object elsewhere can reach it too early.
LastDownloadRequest& lastDownloadRequest()
{
    static LastDownloadRequest last;
    return last;
}

// A forced load calls this so that its download is sent even when the previous request was for the
// same name.
void clearLastDownloadRequest()
{
    auto& last = lastDownloadRequest();
    const juce::ScopedLock sl(last.lock);
    last.name.clear();
}
} // namespace

//==== Threads ========================================================================================
void InternalPlugin::onMessageThread(std::function<void(InternalPlugin&)> f)
{
    // On the message thread f has finished when this returns. From any other thread the call
    // returns before f has run, so callers must not count on its effects.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        f(*this);
        return;
    }
    // The object may be deleted before the posted call runs. The weak reference is then null and f
    // is dropped.
    juce::MessageManager::callAsync([weak = juce::WeakReference<InternalPlugin>(this), f = std::move(f)] {
        if (auto* self = weak.get())
            f(*self);
    });
}

//==== Metadata of the current preset =================================================================
juce::String InternalPlugin::getPack() const
{
    const juce::ScopedLock sl(stateHandlesLock);
    return meta.getProperty(PresetIds::pack, userPackName).toString();
}

void InternalPlugin::setPack(const juce::String& pack)
{
    const juce::ScopedLock sl(stateHandlesLock);
    meta.setProperty(PresetIds::pack, pack, nullptr);
}

// This is the name last asked for, which may still be downloading. getCurrentPresetName() tells
// what the metadata holds now.
juce::String InternalPlugin::getRequestedPresetName() const
{
    const juce::ScopedLock sl(requestLock);
    return requestedPresetName;
}

juce::File InternalPlugin::getUserPluginPresetFolder() const
{
    return PresetFiles::pluginFolder(presetDir(), getName());
}

void InternalPlugin::newProgram()
{
    // This clears the metadata, its saved copy and the node, so the current name becomes empty. No
    // load job is queued, so the parameters keep their values.
    clearMetaAndState();
    sendChangeMessage();
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
}

//==== Files ==========================================================================================
juce::File InternalPlugin::getPresetFile(const juce::String& name) const
{
    const auto fileName = PresetFiles::fileNameFor(name);
    if (fileName.isEmpty())
        return {};

    // The user's folder comes first, so a user copy wins over a machine-wide one of the same name,
    // even an older one. The newest is picked only among the copies under one root.
    for (const auto& root : { presetDir(), factoryPresetDir() })
        if (const auto found = PresetFiles::findNamed(PresetFiles::pluginFolder(root, getName()), fileName);
            ! found.isEmpty())
            return PresetFiles::newest(found);
    return {};
}

juce::ValueTree InternalPlugin::loadPresetXml(const juce::File& file)
{
    // A file that cannot be parsed, or whose root has no attributes, goes to deleteUnusable and
    // yields an invalid tree, so callers must test isValid() before using the result.
    const auto xml = juce::XmlDocument(file).getDocumentElement(false);
    if (xml == nullptr || xml->getNumAttributes() == 0)
    {
        PresetFiles::deleteUnusable(file);
        return {};
    }
    return juce::ValueTree::fromXml(*xml);
}

//==== Loading ========================================================================================
void InternalPlugin::loadPreset(juce::String name, bool force)
{
    // Trees change on the message thread: the preset scanner's and the web client's threads post here.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // Set before posting, so the request is already visible while the call still waits for the
        // message thread.
        presetLoadRequested = true;
        onMessageThread([name, force](InternalPlugin& p) { p.loadPreset(name, force); });
        return;
    }

    const MasterPluginScope scope(this);
    presetLoadRequested = true;
    // The comparison, the recorded name and the download below all use this one form of the name.
    name = toProperName(name);
    if (name.trim().isEmpty())
        return;
    const auto file = getPresetFile(name);

    // Case is ignored, so asking for "warm pad" while "Warm Pad" is loaded does nothing. The
    // requested name is then left as it was too.
    if (! force && getCurrentPresetName().equalsIgnoreCase(name))
        return;

    if (force)
        clearLastDownloadRequest();

    {
        const juce::ScopedLock sl(requestLock);
        requestedPresetName = name;
    }

    // A preset being downloaded has no file yet: the arriving download loads it.
    if (apiAdaptor.isDownloading(file))
        return;

    if (! file.existsAsFile())
    {
        downloadPreset(name);
        return;
    }

    // The file is read before anything is stopped or changed, so an unreadable one leaves the
    // current sound and a running load alone.
    auto tree = loadPresetXml(file);
    if (! tree.isValid())
        return;

    // Only a preset that is really there replaces a load in progress; the job is asked to stop, never killed.
    if (isLoading())
        loadSaveThread->stopJob(loadStopTimeoutMs);

    // A newer version is only requested here. The older file at hand still loads below.
    checkPresetVersion(tree);
    // setMetadata only tries presetLock and drops the new metadata if a load job holds it, so the
    // running job has to be stopped first.
    setMetadata(tree);
    updateLibraryMeta(tree, false);
    LoadStateNode(tree, false);
    // In a legacy preset this text is the only source of the node, so it may go only after
    // LoadStateNode has decoded it. The second library update then gets the tree without it.
    tree.removeProperty(PresetIds::legacyState, nullptr);
    updateLibraryMeta(tree, false);

    // The parameters have not changed yet: the job is posted to this thread and cannot start
    // before this method returns. The host hears again from tellHostAboutLoadedState once the
    // state is applied.
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
    sendChangeMessage();
}

void InternalPlugin::checkPresetVersion(juce::ValueTree preset)
{
    // The tree being loaded names the preset: the current name still belongs to the one loaded before.
    const auto name = toProperName(preset[PresetIds::name].toString());
    if (name.isEmpty())
        return;

    // Only a version the library knows can be newer: without one, every preset saved before versions
    // were written would be fetched again on each load.
    auto* library = sharedData->getLibrary();
    // Without a library the entry is an invalid tree, which has no properties, so the check ends
    // on the next line.
    const auto entry = library != nullptr ? library->getPreset(getName(), name) : juce::ValueTree();
    if (! entry.hasProperty(PresetIds::productVersion))
        return;

    // A file without a version counts as -1.0, so a library version of 1.20 triggers a download.
    // Equal versions, such as 1.25 and 1.25, do not.
    const double version = preset.getProperty(PresetIds::productVersion, -1.0);
    if (static_cast<double>(entry[PresetIds::productVersion]) > version)
        downloadPreset(name);
}

void InternalPlugin::downloadPreset(const juce::String& name)
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        onMessageThread([name](InternalPlugin& p) { p.downloadPreset(name); });
        return;
    }

    {
        // A second request in a row for one name sends nothing and re-arms the guard.
        auto& last = lastDownloadRequest();
        const juce::ScopedLock sl(last.lock);
        // Three requests for A in a row are sent, skipped and sent. A, B, A sends all three, since
        // B replaces the remembered name.
        if (last.name == name)
        {
            last.name.clear();
            return;
        }
        last.name = name;
    }

    // The lock is released by now, so the request never runs under it. For an unknown name
    // getMetaForPreset adds an entry holding just the name, and the pack passed on is empty.
    apiAdaptor.downloadPreset(name, getName(), getMetaForPreset(name)[PresetIds::pack].toString());
}

//==== The presets tree and the names list ============================================================
juce::ValueTree InternalPlugin::getMetaForPreset(const juce::String& presetName)
{
    // This is more than a lookup: a missing entry is created and appended, so the result is always
    // valid. It shares its data with the presets tree, so writing to it changes the tree.
    auto name = toProperName(presetName);
    const auto current = getCurrentPresetName();
    // Property values are compared exactly, so a name that differs from the current one only in
    // case takes the current spelling. Otherwise it would get a second entry.
    if (current.equalsIgnoreCase(name) && current != name)
        name = toProperName(current);

    auto entry = presets.getChildWithProperty(PresetIds::name, name);
    if (! entry.isValid())
    {
        entry = juce::ValueTree(PresetIds::preset);
        entry.setProperty(PresetIds::name, name, nullptr);
        presets.appendChild(entry, nullptr);
    }
    return entry;
}

void InternalPlugin::addPreset(const juce::File& file)
{
    const auto xml = juce::XmlDocument(file).getDocumentElement(false);
    if (xml == nullptr)
    {
        // The name inside the file cannot be read, so the entry is looked up by file name.
        // Removing a child that is not there does nothing.
        presets.removeChild(presets.getChildWithProperty(PresetIds::name, file.getFileNameWithoutExtension()), nullptr);
        PresetFiles::deleteUnusable(file);
        return;
    }
    if (xml->getNumAttributes() == 0)
        return;

    const auto tree = juce::ValueTree::fromXml(*xml);
    if (tree.getNumProperties() == 0)
    {
        PresetFiles::deleteUnusable(file);
        return;
    }

    auto name = tree[PresetIds::name].toString();
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    // The copy replaces all the entry held, so a property gone from the file goes from the tree
    // too. The entry itself stays, and handles to it see the new content.
    getMetaForPreset(name).copyPropertiesAndChildrenFrom(tree, nullptr);

    // A file directly in the plug-in folder moves into its pack's folder.
    const auto pluginFolder = getUserPluginPresetFolder();
    if (file.getParentDirectory() == pluginFolder)
    {
        const auto pack = toPathComponentName(tree.getProperty(PresetIds::pack, userPackName).toString());
        const auto packFolder = pluginFolder.getChildFile(pack);
        // If the folder cannot be created, the file stays where it is and is still listed. After a
        // move, the caller's file object keeps the old path.
        if (packFolder.createDirectory())
            file.moveFileTo(packFolder.getChildFile(file.getFileName()));
    }

    addPresetName(name);
}

void InternalPlugin::addPresetName(const juce::String& name)
{
    const juce::ScopedLock sl(presetNamesLock);
    // Natural order puts "Pad 2" before "Pad 10". stepPreset walks the list in the order it is
    // stored.
    if (presetNames.addIfNotAlreadyThere(name))
        presetNames.sortNatural();
}

void InternalPlugin::refreshPreset()
{
    // With the user's file gone, another copy (the machine-wide one) loads, or the service sends it again.
    const auto name = getCurrentPresetName();
    if (name.isEmpty())
        return;
    removePreset(name);
    // The name was read above because this wipes it. Forcing the load then skips the test for an
    // already loaded preset and clears the download guard.
    clearMetaAndState();
    loadPreset(name, true);
}

void InternalPlugin::refreshPresetFromFile(const juce::String& name)
{
    // Only the entry and the names list are read again. The sound that is playing does not change.
    if (const auto file = getPresetFile(name); file.existsAsFile())
    {
        addPreset(file);
        sendChangeMessage();
    }
}

void InternalPlugin::removePreset(const juce::String& name)
{
    presets.removeChild(presets.getChildWithProperty(PresetIds::name, toProperName(name)), nullptr);

    // Machine-wide presets are only read: removing one leaves its file alone.
    if (const auto file = getPresetFile(name); file.existsAsFile() && PresetFiles::isInUserPresets(file))
        file.deleteFile();

    {
        const juce::ScopedLock sl(presetNamesLock);
        presetNames.removeString(name);
    }
    refreshPresetsTree();
}

void InternalPlugin::renamePreset(const juce::String& oldName, const juce::String& newFilePath)
{
    const juce::File file(newFilePath);
    // Only a file of this plug-in's own presets folder is taken.
    if (! file.isAChildOf(getUserPluginPresetFolder()))
        return;

    addPreset(file);
    if (oldName != newFilePath)
        removePreset(oldName);
    refreshPresetsTree();
}

void InternalPlugin::refreshPresetsTree()
{
    // A request made while a scan is running is dropped, not queued.
    if (isMaster && presetSearcher != nullptr && ! presetSearcher->isThreadRunning())
        presetSearcher->startQuickRefresh();
}

void InternalPlugin::setPresetsTree(juce::ValueTree tree)
{
    // The tree is shared with the caller, not copied. The names are only sorted again, ignoring
    // case, and not rebuilt from it.
    presets = tree;
    const juce::ScopedLock sl(presetNamesLock);
    presetNames.sort(true);
}

juce::StringArray InternalPlugin::getPresetsList() const
{
    // Callers get a copy, so they can walk it without the lock while names are added or removed.
    const juce::ScopedLock sl(presetNamesLock);
    return presetNames;
}

juce::StringArray InternalPlugin::getPresetPacks() const
{
    auto* library = sharedData->getLibrary();
    return library != nullptr ? library->listPresetPacks(getName()) : juce::StringArray();
}

juce::StringArray InternalPlugin::getPresetsInPack(const juce::String& pack) const
{
    auto* library = sharedData->getLibrary();
    return library != nullptr ? library->listPresetsInPack(getName(), pack) : juce::StringArray();
}

//==== Stepping =======================================================================================
void InternalPlugin::setPreset(int index) { loadPreset(getPresetsList()[index], false); }

void InternalPlugin::nextPreset() { stepPreset(true); }
void InternalPlugin::prevPreset() { stepPreset(false); }

void InternalPlugin::stepPreset(bool forwards)
{
    const auto list = getPresetsList();
    const int n = list.size();
    if (n == 0)
        return;

    const int current = list.indexOf(getCurrentPresetName(), true);
    // A name not in the list gives -1. With 5 names, forwards then starts at 0 and backwards at 4,
    // where the plain formula would give 3 and miss the last name. From 0 backwards, (0 - 1 + 5) %
    // 5 wraps to 4.
    const int start = forwards ? (current + 1) % n : (current >= 0 ? (current - 1 + n) % n : n - 1);

    int index = start;
    do
    {
        // Names without a file are passed over, so stepping does not start downloads for them. The
        // loop tries each index once and stops on returning to its start.
        if (getPresetFile(list[index]).existsAsFile())
        {
            loadPreset(list[index], false);
            return;
        }
        index = forwards ? (index + 1) % n : (index - 1 + n) % n;
    } while (index != start);
}

//==== Saving =========================================================================================
void InternalPlugin::saveCurrentPreset()
{
    // During a load the metadata may already name the new preset while the parameters still hold
    // the old sound.
    if (isLoading())
        return;

    // A load job applies its state under this same lock, so one that starts now waits until the
    // save is done.
    const juce::ScopedLock metadataLock(presetLock);
    juce::ValueTree preset(PresetIds::preset);
    {
        const juce::ScopedLock sl(stateHandlesLock);
        // These go into the metadata itself, so the saved copy taken at the end includes them. A
        // version of 1.5 is stored as "1.50".
        meta.setProperty(PresetIds::productName, getName(), nullptr);
        meta.setProperty(PresetIds::productVersion, juce::String(getPlugVersion(), 2), nullptr);
        // Called for its side effect: it makes sure an asset child exists for saveToTree to copy.
        // The lock is re-entrant, so taking it again inside is fine.
        metaAsset();

        for (int i = 0; i < meta.getNumProperties(); ++i)
        {
            const auto key = meta.getPropertyName(i);
            const auto& value = meta[key];
            // Ownership stays out of the file, and the old "state" text is superseded by the node
            // that saveToTree writes. Object values have no useful form as an XML attribute.
            const bool excluded = key.toString().equalsIgnoreCase("owned") || key.toString().equalsIgnoreCase("state");
            if (! excluded && ! value.isObject())
                preset.setProperty(key, value, nullptr);
        }
    }
    saveToTree(preset);

    auto name = preset[PresetIds::name].toString();
    if (name.isEmpty())
        name = preset[PresetIds::presetName].toString();
    const auto fileName = PresetFiles::fileNameFor(name);
    if (fileName.isEmpty())
        return;
    preset.setProperty(PresetIds::presetName, name, nullptr);

    const auto pluginFolder = getUserPluginPresetFolder();
    // Only an admin saves into the pack the preset names, or the core pack if it names none. For
    // other users the file goes to the user pack, whatever the property says.
    const auto pack = toPathComponentName(
        sharedData->isUserAdmin() ? preset.getProperty(PresetIds::pack, corePackName).toString() : userPackName);
    const auto target = pluginFolder.getChildFile(pack).getChildFile(fileName);

    // A preset name lives in one pack only, never directly in the plug-in folder.
    pluginFolder.getChildFile(fileName).deleteFile();
    for (const auto& copy : PresetFiles::findNamed(pluginFolder, fileName))
        if (copy.getParentDirectory().getFileNameWithoutExtension() != pack)
            copy.deleteFile();

    auto dump = juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile(debugDumpFileName);
    dump.deleteFile();
    dumpValueTree(preset, dump, 0);

    bool written = false;
    if (const auto xml = preset.createXml(); xml != nullptr && PresetFiles::writeReplacing(target, xml->toString()))
    {
        target.setLastModificationTime(juce::Time::getCurrentTime());
        written = true;
    }

    {
        const juce::ScopedLock sl(stateHandlesLock);
        // saveToTree has just put the node it wrote into stateNode. The copy keeps later changes
        // to that node out of the snapshot.
        state = stateNode.createCopy();
        // After a failed write the saved copy stays old, so isMetadataEdited() still reports the
        // unsaved changes.
        if (written)
            savedMeta = meta.createCopy();
    }
    sendChangeMessage();
}

//==== Ownership, purchase, favourites, live mode =====================================================
juce::ValueTree InternalPlugin::metaAsset()
{
    const juce::ScopedLock sl(stateHandlesLock);
    auto asset = meta.getChildWithName(PresetIds::asset);
    if (! asset.isValid())
    {
        asset = juce::ValueTree(PresetIds::asset);
        // Index 0 makes it the first asset, which is the one that lookups by name return.
        meta.addChild(asset, 0, nullptr);
    }
    return asset;
}

bool InternalPlugin::isPresetOwned()
{
    auto* library = sharedData->getLibrary();
    return library != nullptr && library->isPresetOwned(getCurrentMetadata(), sharedData->getUserId());
}

void InternalPlugin::setPresetOwned(bool owned)
{
    const juce::ScopedLock sl(stateHandlesLock);
    // A flag read from XML is text, so the values are compared as booleans. One that already means
    // the same is left untouched.
    if (! meta.hasProperty(PresetIds::owned) || static_cast<bool>(meta[PresetIds::owned]) != owned)
        meta.setProperty(PresetIds::owned, owned, nullptr);
}

int InternalPlugin::getAssetId()
{
    const auto asset = metaAsset();
    const juce::ScopedLock sl(stateHandlesLock);
    // The first usable id wins, in this order. With no id on the asset, an asset_id of -1 and an
    // asset_clip of 42, the result is 42.
    for (const auto& [tree, key] : { std::pair { asset, PresetIds::id }, std::pair { meta, PresetIds::assetId },
                                     std::pair { meta, PresetIds::assetClip } })
        if (const int v = tree.getProperty(key, -1); tree.hasProperty(key) && v != -1)
            return v;
    return -1;
}

bool InternalPlugin::isAssetOwned()
{
    // A preset without an asset has nothing to own and counts as owned.
    const int id = getAssetId();
    if (id == -1)
        return true;

    const bool flag = metaAsset()[PresetIds::owned];
    auto* library = sharedData->getLibrary();
    const bool inLibrary = library != nullptr && library->isClipOwned(id);
    // Either source is enough. Below, the one that lacks the mark is brought into line, so asking
    // can write to the metadata or to the library's clip.
    if (! flag && ! inLibrary)
        return false;
    if (! flag)
        setAssetOwned(true);
    if (! inLibrary && library != nullptr)
        if (auto clip = library->getAsset(id); clip.isValid())
            clip.setProperty(PresetIds::owned, true, nullptr);
    return true;
}

void InternalPlugin::setAssetOwned(bool owned)
{
    auto asset = metaAsset();
    if (! asset.hasProperty(PresetIds::owned) || static_cast<bool>(asset[PresetIds::owned]) != owned)
        asset.setProperty(PresetIds::owned, owned, nullptr);
}

bool InternalPlugin::purchaseCurrentPreset()
{
    if (! getCurrentMetadata().hasProperty(PresetIds::id))
        refreshPresetMeta(true);
    // If the refresh brought no id either, -1 is sent. The result is stored both ways, so a failed
    // purchase leaves the flag false.
    const bool bought = apiAdaptor.purchase_preset(getCurrentMetadata().getProperty(PresetIds::id, -1));
    setPresetOwned(bought);
    return bought;
}

juce::String InternalPlugin::getCurrentPresetDebug()
{
    const auto asset = metaAsset();
    // A missing version shows as 0, so a preset at 3 whose asset has none gives "3 0".
    return getCurrentMetadata().getProperty(PresetIds::pluginVersion, 0).toString() + " "
           + asset.getProperty(PresetIds::pluginVersion, 0).toString();
}

juce::String InternalPlugin::getFavorite(int slot)
{
    if (! juce::isPositiveAndBelow(slot, numFavourites))
        return {};
    // The stored name is empty for a slot never filled, or before the settings are loaded. The
    // program name of that slot stands in for it.
    const auto stored = getFavourite(slot);
    return stored.isNotEmpty() ? stored : getProgramName(slot);
}

void InternalPlugin::setLiveMode(bool live)
{
    enabledParam->getParam()->setColor(live ? juce::Colours::lightblue : juce::Colours::gold, true);
    liveParam->updateValue(live ? 1.0f : 0.0f, false, 0);
    // The enable button is momentary in live mode and a toggle otherwise. The range set below is 0
    // to 1 in both.
    enabledParam->setButtonMode(live ? MidiParam::momentary : MidiParam::toggle);
    enabledParam->setMaxRange(0.0f, 1.0f);
    enabledParam->setRange(0.0f, 1.0f);
    enabledParam->getParam()->setWholeStep();
}

//==== Searching ======================================================================================
void InternalPlugin::getPresetsMatching(const SearchParameters& search, juce::ValueTree results)
{
    // Without a searcher the results tree is left as the caller passed it.
    if (presetSearcher != nullptr)
        presetSearcher->triggerSearch(search, results);
}

void InternalPlugin::checkOnlineForPresets() { apiAdaptor.checkOnlineForPresets(getName()); }

void InternalPlugin::searchForPresets(juce::ValueTree fields) { apiAdaptor.searchForPresets(getName(), fields); }
