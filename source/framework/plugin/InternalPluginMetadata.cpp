/*
 * Keeps what the plug-in knows of its presets, packs and sound assets in step with the online
 * service. A request leaves through apiAdaptor, and handleStoredAnswers later matches the stored
 * answer by its endpoint and passes it to a merge, an ownership change or the download step.
 * Preset answers end in updateLibraryMeta, clip answers in addAssetMetaData. Both only try
 * presetLock, so an update that finds another thread holding it is dropped, not queued. An id of
 * -1 means that none is known.
 */
#include "framework/plugin/InternalPlugin.h"

#include "framework/state/PresetFiles.h"
#include "framework/util/AccountAnswer.h"
#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"

// Preset and asset metadata: merges of preset trees into the presets-tree entries (which the master
// shares with the content library), requests for fresh metadata, and the handling of the web client's
// answers. Answers arrive on the thread that stored them; their tree edits run on the message thread.

namespace MetaIds
{
const juce::Identifier name { "name" }, presetName { "preset_name" }, id { "id" }, owned { "owned" }, pack { "pack" },
    productName { "product_name" }, asset { "asset" }, assetId { "asset_id" }, sampleBankName { "SampleBankName" },
    downloadLink { "download_link" }, audioLink { "audio_link" }, previewLink { "preview_link" },
    errorMessage { "error_message" }, email { "email" }, balance { "balance" }, clipId { "clip_id" },
    presets { "presets" };
} // namespace MetaIds

namespace
{
// Ignores case, so a key spelled "ID" falls under the same merge rule as "id".
bool isKey(const juce::Identifier& key, const char* name) { return key.toString().equalsIgnoreCase(name); }

// Gives -1 for a tree without an id and for an invalid tree alike, so callers need no separate
// validity check.
int idOf(const juce::ValueTree& t) { return t.getProperty(MetaIds::id, -1); }

bool hasEndpointPath(const juce::URL& url, const char* path)
{
    // The address is compared whole but without its query parameters, so the same endpoint matches
    // whatever arguments the request carried.
    return url.toString(false) == ServiceAddress::endpoint(path);
}

// The merge rules both metadata merges share: the legacy state and "dirty" never travel, empty names
// never replace names, "owned" is only ever gained, a link to a preset file is not an asset's; the id
// follows the caller's rule. Other keys are copied when their text differs.
template <typename IdRule>
void mergeProperties(const juce::ValueTree& source, juce::ValueTree& target, IdRule&& takeId)
{
    // Walks the source's keys only, so properties that just the target has stay. Comparing as text
    // means a stored number 5 and an incoming "5" count as equal and cause no write.
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto key = source.getPropertyName(i);
        const auto& value = source[key];
        if (isKey(key, "state") || isKey(key, "dirty"))
            continue;
        if ((isKey(key, "name") || isKey(key, "preset_name")) && value.toString().isEmpty())
            continue;
        if (isKey(key, "id"))
            takeId(value, target);
        else if (isKey(key, "owned"))
        {
            if (! static_cast<bool>(target[MetaIds::owned]) && static_cast<bool>(value))
                target.setProperty(MetaIds::owned, true, nullptr);
        }
        else if (! (key == MetaIds::downloadLink && value.toString().endsWith("fx"))
                 && target[key].toString() != value.toString())
            target.setProperty(key, value, nullptr);
    }
}

const char* const obsoleteKeys[] { "presetGroup",
                                   "preset_group",
                                   "group",
                                   "userEmail",
                                   "pluginVersion",
                                   "marrowdine_asset_id",
                                   "marrowdine_producer_name" };
} // namespace

//==== Merging ========================================================================================
void InternalPlugin::updateLibraryMeta(juce::ValueTree preset, bool fromServer)
{
    // A thread that can't get the lock at once gives up, so this call never blocks on a merge or
    // request running elsewhere.
    const juce::ScopedTryLock metadataLock(presetLock);
    if (! metadataLock.isLocked())
        return;

    const auto name = preset[MetaIds::name].toString();
    if (name.isEmpty() || preset[MetaIds::productName].toString() != getName())
        return;
    // Without an id a service answer can't be tied to a known preset, so it changes nothing.
    if (fromServer && ! preset.hasProperty(MetaIds::id))
        return;

    auto entry = getMetaForPreset(name);
    // ValueTree equality asks whether both handles refer to the same node, so an entry is never
    // merged into itself.
    if (entry == preset)
        return;

    const int entryId = idOf(entry), treeId = idOf(preset);
    // Only an entry that already has a different id gets here. With entry id 12, a tree of the
    // same name with id 40 replaces the entry whole; a local tree without an id (-1) falls through
    // to the merge and the entry keeps 12.
    if (entryId != -1 && entryId != treeId)
    {
        if (! entry[MetaIds::name].toString().equalsIgnoreCase(name))
            return;
        if (fromServer || treeId != -1)
        {
            // The service's own preset of this name replaces one with another id.
            entry.removeAllChildren(nullptr);
            entry.removeAllProperties(nullptr);
            entry.copyPropertiesAndChildrenFrom(preset, nullptr);
            return;
        }
    }

    if (preset.getType() != MetaIds::asset)
        mergeProperties(preset, entry, [fromServer](const juce::var& value, juce::ValueTree& target) {
            // An id from the service overrides, a local one only fills a gap, and -1 is never
            // written over a known id.
            if ((fromServer || idOf(target) == -1) && static_cast<int>(value) != -1)
                target.setProperty(MetaIds::id, static_cast<int>(value), nullptr);
        });

    // Runs after the merge because the merge copies such keys along with the rest when the source
    // still has them.
    for (const auto* key : obsoleteKeys)
        entry.removeProperty(key, nullptr);
    sendChangeMessage();
}

// Merges one tree into another without the name, product and id checks of updateLibraryMeta, and
// without taking presetLock.
void InternalPlugin::copyPresetMeta(juce::ValueTree source, juce::ValueTree target)
{
    if (source == target)
        return;

    mergeProperties(source, target, [](const juce::var& value, juce::ValueTree& t) {
        // Presence decides here, not value: a target that already holds an id of -1 keeps it,
        // unlike in updateLibraryMeta.
        if (! t.hasProperty(MetaIds::id))
            t.setProperty(MetaIds::id, value, nullptr);
    });
    sendChangeMessage();
}

//==== Requests =======================================================================================
void InternalPlugin::refreshPresetMeta(bool wait)
{
    // Instances other than the master send no request, and neither does one without a current
    // preset.
    if (! isMaster || ! getCurrentMetadata().isValid())
        return;
    const juce::ScopedTryLock metadataLock(presetLock);
    if (! metadataLock.isLocked())
        return;

    const auto metadata = getCurrentMetadata();
    // The id is the first choice. Without one the preset is looked up by plug-in name and preset
    // name, where "preset_name" stands in for an empty "name"; with neither, nothing is sent.
    if (metadata.hasProperty(MetaIds::id))
    {
        apiAdaptor.getPreset(static_cast<int>(metadata[MetaIds::id]), wait);
        return;
    }
    auto name = metadata[MetaIds::name].toString();
    if (name.isEmpty())
        name = metadata[MetaIds::presetName].toString();
    if (name.isNotEmpty())
        apiAdaptor.getPreset(getName(), name, wait);
}

// Finds the clip by the first clue available: the asset's own id, then the preset's "asset_id",
// then its sample bank name. Without any of them it leaves the asset as it is.
void InternalPlugin::refreshAssetMeta(bool wait)
{
    auto metadata = getCurrentMetadata();
    if (! metadata.isValid())
        return;

    const int id = getAssetId();
    juce::ValueTree clip;
    if (id != -1)
    {
        // Clearing leaves the asset without an id, a state in which addAssetMetaData accepts a new
        // clip without force.
        onMessageThread([](InternalPlugin& p) { p.metaAsset().removeAllProperties(nullptr); });
        const auto answer = apiAdaptor.getClipInfo(id, wait, isPresetOwned());
        if (! wait)
            return;
        // The answer is used only if it carries the id that was asked for; a failed or foreign one
        // would otherwise describe the wrong clip.
        clip = answer.tree;
        if (idOf(clip) != id)
            return;
    }
    else if (metadata.hasProperty(MetaIds::assetId))
    {
        // Zero counts as no asset, so no request is made for it.
        const int v = metadata[MetaIds::assetId];
        if (v == 0)
            return;
        // The clip is needed a few lines below, so this lookup waits even when the caller passed
        // false.
        clip = apiAdaptor.getClipInfo(v, true, false).tree;
    }
    else if (metadata.hasProperty(MetaIds::sampleBankName))
    {
        // A bank named "Kick" is looked up as "Kick_sample.flac".
        clip = apiAdaptor
                   .getClipInfoForFilename(metadata[MetaIds::sampleBankName].toString() + "_sample.flac", true, "")
                   .tree;
    }
    else
    {
        return;
    }

    // A failed answer is no clip description.
    if (! clip.hasProperty(MetaIds::errorMessage))
        onMessageThread([clip](InternalPlugin& p) { p.addAssetMetaData(clip, false); });
}

//==== The asset ======================================================================================
void InternalPlugin::addAssetMetaData(juce::ValueTree clip, bool force)
{
    const juce::ScopedTryLock metadataLock(presetLock);
    if (! metadataLock.isLocked())
        return;

    // The library receives its own copy before the checks below, so it learns of a clip even when
    // the current asset refuses it.
    if (auto* library = sharedData->getLibrary())
        library->addOrUpdateAsset(clip.createCopy());
    if (! clip.hasProperty(MetaIds::id))
        return;

    auto asset = metaAsset();
    const int newId = idOf(clip), curId = idOf(asset);
    // Unless forced, a clip may fill an asset without an id or refresh the one with the same id.
    // With asset id 7, a clip with id 9 is turned away.
    if (newId == -1 || ! (force || curId == -1 || curId == newId))
        return;

    // "owned" is left out of the copy and only ever set to true afterwards, so a clip that says
    // false can't take ownership away.
    for (int i = 0; i < clip.getNumProperties(); ++i)
        if (const auto key = clip.getPropertyName(i); ! isKey(key, "owned"))
            asset.setProperty(key, clip[key], nullptr);
    if (isPresetOwned() || static_cast<bool>(clip[MetaIds::owned]))
        asset.setProperty(MetaIds::owned, true, nullptr);

    // An asset without a link yields an empty File, which must not start a download; a file
    // already on disk isn't fetched again.
    if (const auto file = getAssetFile(); file != juce::File() && ! file.exists())
        apiAdaptor.download(getAssetURL());
    sendChangeMessage();
}

// The first link property present wins, in the order download, audio, preview. Calling this can
// also start a request, as below.
juce::URL InternalPlugin::getAssetURL()
{
    const auto asset = metaAsset();
    juce::String text;
    for (const auto& key : { MetaIds::downloadLink, MetaIds::audioLink, MetaIds::previewLink })
        if (asset.hasProperty(key))
        {
            text = asset[key].toString();
            break;
        }

    text = text.replace("/API/Media/5462/", "/API/Media/1/");
    // The text has already been read, so the refresh doesn't alter the URL returned by this call.
    if (text.contains("audio-market"))
        refreshAssetMeta(false);
    return juce::URL(text);
}

juce::File InternalPlugin::getAssetFile()
{
    const auto url = getAssetURL();
    return url.isEmpty() ? juce::File() : getLocalFileForDownload(url);
}

// The argument plays no part: the result is the current preset's asset, or an invalid tree when
// there is no current preset.
juce::ValueTree InternalPlugin::getAssetMetaData(juce::ValueTree)
{
    return getCurrentMetadata().isValid() ? metaAsset() : juce::ValueTree();
}

// Reading has a side effect: a preset entry without an asset node gains an empty one.
juce::ValueTree InternalPlugin::getAssetForPreset(const juce::String& name)
{
    return getMetaForPreset(name).getOrCreateChildWithName(MetaIds::asset, nullptr);
}

// Before the packs are returned, the library record for each preset's pack gets a "presets" child
// if it lacks one. Presets that name no pack count towards the user pack.
juce::ValueTree InternalPlugin::getPackTree(bool)
{
    if (auto* library = sharedData->getLibrary())
        for (const auto& entry : presets)
        {
            auto record = library->getPackMeta(getName(), entry.getProperty(MetaIds::pack, userPackName).toString());
            record.getOrCreateChildWithName(MetaIds::presets, nullptr);
        }
    return packs;
}

// The value is copied out while the lock is held, so the caller can use it freely after stateNode
// changes.
juce::var InternalPlugin::getPresetProperty(const juce::String& key, const juce::var& defaultValue)
{
    const juce::ScopedLock sl(stateHandlesLock);
    return stateNode.getProperty(key, defaultValue);
}

// Takes the same lock as getPresetProperty; without an undo manager the change can't be undone.
void InternalPlugin::setPresetProperty(const juce::String& key, const juce::var& value)
{
    const juce::ScopedLock sl(stateHandlesLock);
    stateNode.setProperty(key, value, nullptr);
}

//==== Web answers ====================================================================================
void InternalPlugin::APIAdaptorFinished()
{
    // Called on the thread that stored the answer; the trees change on the message thread.
    onMessageThread([](InternalPlugin& p) { p.handleStoredAnswers(); });
}

// Each answer is removed once dealt with. An early return instead leaves the current answer and
// those after it in the store.
void InternalPlugin::handleStoredAnswers()
{
    for (const auto& answer : apiAdaptor.getRecentResponsesNewestFirst())
    {
        const auto tree = answer.tree;
        const auto& url = answer.url;

        // A failed answer is never taken as a success.
        if (tree.hasProperty(MetaIds::errorMessage))
        {
            apiAdaptor.removeResponse(answer);
            continue;
        }

        if (hasEndpointPath(url, "registration/get_user_info/"))
        {
            if (tree.hasProperty(MetaIds::email))
                sharedData->update_QV_UserData(AccountAnswer::withoutSecrets(tree));
        }
        else if (hasEndpointPath(url, "presets/get_pack/"))
        {
            // The pack's name becomes the node's type, and a juce::Identifier must not be empty.
            if (const auto packName = tree[MetaIds::name].toString(); packName.isNotEmpty())
            {
                auto record = packs.getOrCreateChildWithName(packName, nullptr);
                // A real id replaces the whole record. An answer with -1 only marks the record's
                // id and leaves its other contents in place.
                if (idOf(tree) != -1)
                {
                    record.removeAllProperties(nullptr);
                    record.removeAllChildren(nullptr);
                    record.copyPropertiesAndChildrenFrom(tree, nullptr);
                }
                else
                {
                    record.setProperty(MetaIds::id, -1, nullptr);
                }
            }
            API_InfoFinished(answer);
        }
        else if (hasEndpointPath(url, "presets/get_preset/"))
        {
            const auto first = tree.getChild(0);
            if (! first.isValid() || first[MetaIds::name].toString().isEmpty() || ! first.hasProperty(MetaIds::id))
                return; // this answer and older ones wait for a later pass
            updateLibraryMeta(first, true);
            API_InfoFinished(answer);
        }
        else if (hasEndpointPath(url, "clip/get_audio_info/"))
        {
            if (! tree.isValid())
                return;
            // The current asset may have changed since the request, so an answer for another clip
            // isn't written into it.
            if (getAssetId() == idOf(tree))
                addAssetMetaData(tree, false);
            API_InfoFinished(answer);
        }
        else if (hasEndpointPath(url, "presets/purchase/") || hasEndpointPath(url, "clip/purchase/"))
        {
            if (tree.hasProperty(MetaIds::balance))
                sharedData->setUserBalance(static_cast<double>(tree[MetaIds::balance]));
            // Buying a clip other than the current asset doesn't mark the current one as owned.
            if (tree.hasProperty(MetaIds::clipId) && static_cast<int>(tree[MetaIds::clipId]) == getAssetId())
                setAssetOwned(true);
            if (hasEndpointPath(url, "presets/purchase/"))
                setPresetOwned(true);
            API_InfoFinished(answer);
        }
        else if (hasEndpointPath(url, "presets/update/") || hasEndpointPath(url, "presets/upload_preset/"))
        {
            if (const auto first = tree.getChild(0); first.isValid() && first.hasProperty(MetaIds::id))
            {
                updateLibraryMeta(first, true);
                displayMessageWindow("Preset Saved");
            }
        }
        else if (url.toString(false).startsWith("file"))
        {
            handleFinishedDownload(answer);
            API_DownloadFinished(answer);
        }

        // Answers from an endpoint that matches no branch are dropped here too.
        apiAdaptor.removeResponse(answer);
    }
}

// Files a finished preset download under its pack, then refreshes the current preset or loads the
// one that was waiting for it.
void InternalPlugin::handleFinishedDownload(const API_Adaptor::Response& answer)
{
    auto file = juce::File(answer.text);
    if (! juce::File::isAbsolutePath(answer.text))
        return;
    const auto base = file.getFileNameWithoutExtension();
    if (! file.hasFileExtension(".fx;.tmp"))
        return;

    const auto xml = juce::XmlDocument(file).getDocumentElement(false);
    // A file that doesn't parse as XML gives an empty pack name, and so stays where it was
    // downloaded.
    const auto pack = xml != nullptr ? xml->getStringAttribute("pack") : juce::String();

    // The pack named inside a downloaded file is one folder of this plug-in's user presets folder.
    if (const auto packFolder = toPathComponentName(pack);
        packFolder.isNotEmpty() && PresetFiles::isInUserPresets(file))
    {
        const auto dir = getUserPluginPresetFolder().getChildFile(packFolder);
        const auto dest = dir.getChildFile(toPathComponentName(base) + presetExtension);
        // "Lead.tmp" with pack "Bass" becomes "Lead" plus presetExtension in folder "Bass",
        // replacing a file already there. If the folder or the move fails, file still points to
        // the download.
        if (dest != file && dir.createDirectory() && file.moveFileTo(dest))
            file = dest;
    }

    // base was taken before the move, so it still matches the name under which the preset was
    // requested.
    if (getCurrentPresetName() == base)
    {
        refreshPresetFromFile(base);
        return;
    }

    bool wasRequested = false;
    {
        const juce::ScopedLock sl(requestLock);
        // Checking and clearing under one lock lets a request be used up once. The load itself
        // runs after the lock is released, and only if the file is there.
        if (requestedPresetName == base)
        {
            requestedPresetName.clear();
            wasRequested = true;
        }
    }
    if (wasRequested && file.existsAsFile())
        loadPreset(base, true);
}
