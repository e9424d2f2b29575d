#include "effects/convolution/ConvolutionProcessor.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

// The engine's scene, its download requests and the downloads that arrive for it.

namespace
{
const juce::Identifier fileId { "file" }, presetNameId { "preset_name" }, legacyPresetNameId { "presetName" };
} // namespace

//==== Scene (load/save thread) ========================================================================
void ConvolutionProcessor::saveScene(juce::ValueTree scene)
{
    if (const auto file = getCurrentFile(); file.existsAsFile())
        scene.setProperty(fileId, file.getFullPathName(), nullptr);
}

void ConvolutionProcessor::loadScene(juce::ValueTree scene)
{
    // A path saved on Windows: its separators, and the system drive dropped.
    const auto path = cleanFilePath(scene[fileId].toString());
    if (path.isEmpty())
        return;
    if (juce::File::isAbsolutePath(path))
    {
        if (const juce::File file(path); file.existsAsFile())
            loadImpulseFromFile(file);
        return;
    }
    loadSceneFile(path, scene);
}

void ConvolutionProcessor::loadSceneFile(const juce::String& storedPath, const juce::ValueTree& scene)
{
    // A relative path names a download: it must stay inside the download folder.
    const auto folder = getDownloadFolder();
    auto file = folder.getChildFile(storedPath);
    if (! file.isAChildOf(folder))
    {
        setLastError(juce::Result::fail(storedPath + ": not inside the download folder"));
        return;
    }

    const auto presetName = scene[presetNameId].toString();
    if (! file.existsAsFile())
    {
        const auto byPreset = toLegalPathComponent(presetName.replace(" ", "_") + ".wav");
        if (byPreset.isNotEmpty())
            file = folder.getChildFile(byPreset);
    }
    if (file.existsAsFile())
    {
        loadImpulseFromFile(file);
        return;
    }

    if (juce::File(storedPath).getFileNameWithoutExtension().isEmpty())
        return;
    // The previous response plays on until the download arrives with the client's change message.
    const auto identifier = presetName.isNotEmpty() ? presetName : scene[legacyPresetNameId].toString();
    getWebClient().downloadAudio(identifier, downloadPack);
}

//==== Finished downloads (message thread) =============================================================
void ConvolutionProcessor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback(source);
    if (source != &getWebClient())
        return;
    loadFinishedDownloads();
}

void ConvolutionProcessor::loadFinishedDownloads()
{
    auto& client = getWebClient();
    const auto downloads = downloadDirectory();
    for (const auto& answer : client.getRecentResponsesNewestFirst())
    {
        if (! answer.url.toString(false).startsWith("file"))
            continue;
        if (! juce::File::isAbsolutePath(answer.text))
            continue;
        const juce::File file(answer.text);
        if (! file.existsAsFile())
            return;
        if (! file.isAChildOf(downloads))
            continue;

        // Only the newest download counts, and only once: older ones are what it replaced.
        const auto key = answer.url.toString(false) + "@" + juce::String(answer.time);
        if (key != lastDownloadLoaded)
        {
            lastDownloadLoaded = key;
            loadImpulseFromFile(file);
        }
        return;
    }
}
