// The library's answer dispatch over the stored answers of its own web client, and the pack downloads.
#include "online/LibraryManager.h"

#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"
#include "online/ArchiveInstaller.h"
#include "online/PackDownloader.h"

namespace
{
const juce::Identifier pluginId { "plugin" }, clipIdId { "clip_id" }, ownedId { "owned" }, packsId { "packs" },
    nameId { "name" };

// The request's form field of that name, empty when it has none.
juce::String fieldOf(const juce::URL& url, const juce::String& name)
{
    const auto i = url.getParameterNames().indexOf(name);
    return i >= 0 ? url.getParameterValues()[i] : juce::String();
}

// The local file a finished download names, when it lies in the downloads folder (where every download
// of the library's client lands).
juce::File downloadedFile(const juce::String& path)
{
    if (! juce::File::isAbsolutePath(path) || path.contains("/../") || path.contains("/./"))
        return {};
    const juce::File file(path);
    return file.isAChildOf(downloadDirectory()) ? file : juce::File();
}
} // namespace

void LibraryManager::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &api)
    {
        sendChangeMessage();
        return;
    }

    for (const auto& answer : api.getRecentResponsesNewestFirst())
        if (! dispatch(answer))
            return;
    sendChangeMessage();
}

bool LibraryManager::dispatch(const API_Adaptor::Response& answer)
{
    // The base address is a setting and may change between two answers.
    const auto address = answer.url.toString(false);
    const auto is = [&address](const char* path) { return address == ServiceAddress::endpoint(path); };
    const auto& tree = answer.tree;

    if (is("audioclip/search_audio/") || is("presets/get_preset/"))
        return true;
    if (is("clip/get_pack_info/"))
    {
        updateAudioPackMeta(tree);
        return true;
    }
    if (is("presets/get_pack/"))
    {
        if (tree.hasProperty(pluginId))
            updatePackMeta(tree[pluginId].toString(), tree);
        return true;
    }
    if (is("clip/get_audio_info/"))
        return true;
    if (address.startsWith("file"))
    {
        installArchive(answer);
        api.removeOldResponses();
        return true;
    }
    if (is("presets/list_packs/"))
    {
        const auto product = fieldOf(answer.url, "product");
        if (product.isEmpty())
            return false;
        for (const auto& pack : tree.getChildWithName(packsId))
            updatePackMeta(product, pack);
        return true;
    }
    if (is("clip/purchase/") && tree.hasProperty(clipIdId))
    {
        const juce::ScopedLock sl(lock);
        if (auto clip = getAsset(static_cast<int>(tree[clipIdId])); clip.isValid())
            clip.setProperty(ownedId, 1, nullptr);
    }
    return true;
}

void LibraryManager::installArchive(const API_Adaptor::Response& answer)
{
    // The extension test is exact: a ".ZIP" is left alone.
    const auto archive = downloadedFile(answer.text);
    if (archive.getFileExtension() != ".zip" || ! archive.existsAsFile())
        return;

    const auto result = ArchiveInstaller::install(archive, appDir());
    if (result.failed())
    {
        DBG("Archive not installed: " << result.getErrorMessage());
    }
    displayMessageWindow(result.wasOk() ? "New Presets Installed" : "Install Failed");
    archive.deleteFile();
    api.removeResponse(answer);
}

//==== Pack downloads =================================================================================
void LibraryManager::downloadPack(const juce::String& plugin, int packId)
{
    // A run that has not ended is never joined by a second one.
    if (! packDownloader->stop(packStopTimeoutMs) || plugin.isEmpty())
        return;

    const juce::ScopedLock sl(lock);
    auto node = getPackMeta(plugin, packId);
    api.getPresetPackInfo(plugin, node[nameId].toString());
    if (! node.isValid())
        return;
    packDownloader->setPack(node, plugin);
    packDownloader->startThread();
}

bool LibraryManager::isDownloadingPack(int packId) const { return packDownloader->isDownloading(packId); }

void LibraryManager::cancelPackDownload() { packDownloader->stop(packStopTimeoutMs); }

float LibraryManager::getPackDLProgress() const { return packDownloader->getProgress(); }

PackDownloader& LibraryManager::getPackDownloader() noexcept { return *packDownloader; }
