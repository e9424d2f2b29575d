// Store clips: fetching the full version of an owned preview, buying, asking for a clip's metadata, the
// web client's answers and downloads, and uploading the user's own audio.
#include "sampler/player/SamplePlayer.h"

#include "framework/util/ServiceAddress.h"
#include "online/LibraryManager.h"

namespace
{
const juce::Identifier idId { "id" }, packId { "pack" };
}

void SamplePlayer::checkOwnership()
{
    if (! isLoaded() || ! clip->getFile().getFileNameWithoutExtension().endsWith("_p")
        || ! InternalPlugin::isPresetOwned())
        return;
    const int id = getAssetMetaData().getProperty(idId, -1);
    if (id != -1)
        getWebClient().downloadAudio(id, {}, true);
}

void SamplePlayer::purchaseCurrentClip()
{
    if (auto* library = getSharedData().getLibrary())
        library->api.purchaseAudioClip(getAssetId());
}

void SamplePlayer::refreshAssetMeta(bool wait)
{
    if (const auto asset = getAssetMetaData(); asset.hasProperty(idId))
        getWebClient().getClipInfo(static_cast<int>(asset[idId]), wait, isPresetOwned());
    else if (const auto file = clip->getFile(); file.existsAsFile())
        getWebClient().getClipInfoForFilename(file.getFileName(), false, {});
}

void SamplePlayer::API_InfoFinished(API_Adaptor::Response answer)
{
    if (answer.url.toString(false) == ServiceAddress::endpoint("clip/get_audio_info/"))
        addAssetMetaData(answer.tree, false);
}

void SamplePlayer::API_DownloadFinished(API_Adaptor::Response answer)
{
    if (! answer.url.toString(false).startsWith("file") || ! juce::File::isAbsolutePath(answer.text))
        return;
    const juce::File file(answer.text);
    if (file.hasFileExtension(presetExtension))
        loadPreset(file.getFileNameWithoutExtension(), false);
    else
        loadAudio(file);
}

bool SamplePlayer::isDownloading() { return getWebClient().isDownloading(juce::File()); }

float SamplePlayer::getDownloadProgress() { return (float) getWebClient().downloadProgress.load() / 100.0f; }

void SamplePlayer::uploadAssets(bool wait)
{
    const auto file = clip->getFile();
    const auto asset = getAssetMetaData();
    if (! file.existsAsFile() || asset.hasProperty(idId))
        return;
    auto pack = asset[packId].toString();
    if (pack.isEmpty())
        pack = getCurrentMetadata().getProperty(packId, userPackName).toString();
    if (pack.isEmpty())
        pack = userPackName;
    // The web client sends nothing unless a user is signed in and the file is within its size limit.
    getWebClient().uploadAudio(file, pack, wait);
}
