#include "sampler/ScannerPresetUploader.h"

#include "framework/state/PresetFiles.h"
#include "framework/util/SharedHelpers.h"
#include "sampler/player/SamplePlayer.h"

#include <memory>
#include <set>

namespace
{
const juce::StringArray audioPatterns { "*.wav", "*.mp3", "*.aif", "*.aiff" };

bool matchesAudioPattern(const juce::File& file)
{
    for (const auto& pattern : audioPatterns)
        if (file.getFileName().matchesWildcard(pattern, true))
            return true;
    return false;
}

void walk(const juce::File& folder, std::set<juce::String>& visited, juce::Array<juce::File>& found)
{
    // A link back up the tree would otherwise make the walk endless.
    if (! visited.insert(folder.getLinkedTarget().getFullPathName()).second)
        return;

    auto entries = folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*",
                                         juce::File::FollowSymlinks::yes);
    entries.sort();
    for (const auto& entry : entries)
    {
        if (entry.isDirectory())
            walk(entry, visited, found);
        else if (entry.existsAsFile() && matchesAudioPattern(entry))
            found.add(entry);
    }
}
} // namespace

ScannerPresetUploader::ScannerPresetUploader(SamplePlayer* owner, juce::ChangeListener* scanEndListener)
    : juce::Thread("SP Scanner"), sampler(owner)
{
    if (scanEndListener != nullptr)
        addChangeListener(scanEndListener);
    startThread();
}

ScannerPresetUploader::~ScannerPresetUploader()
{
    signalThreadShouldExit();
    // An upload in flight waits for the service: cancelling it lets the thread see the request to stop.
    api.shutDown();
    stopThread(stopTimeoutMs);
}

juce::File ScannerPresetUploader::getScanFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile(scanFolderName);
}

juce::Array<juce::File> ScannerPresetUploader::findAudioFiles(const juce::File& folder)
{
    juce::Array<juce::File> found;
    std::set<juce::String> visited;
    if (folder.isDirectory())
        walk(folder, visited, found);
    return found;
}

bool ScannerPresetUploader::onMessageThread(std::function<void()> f)
{
    struct Post
    {
        std::function<void()> work;
        juce::WaitableEvent done;
        std::atomic<bool> abandoned { false };
    };
    auto post = std::make_shared<Post>();
    post->work = std::move(f);

    // The post runs on the message thread, where the owner is also destroyed: once this thread has
    // abandoned it (and so before the owner goes), it does nothing.
    juce::MessageManager::callAsync([post] {
        if (! post->abandoned.load())
            post->work();
        post->done.signal();
    });

    while (! post->done.wait(loadPollMs))
    {
        if (threadShouldExit())
        {
            post->abandoned.store(true);
            return false;
        }
    }
    return true;
}

void ScannerPresetUploader::run()
{
    if (! sharedData->isUserAdmin())
    {
        displayMessageWindow("Not Logged in");
        return;
    }

    const auto folder = getScanFolder();
    if (! folder.isDirectory())
    {
        displayMessageWindow("NO SCAN DIR");
        return;
    }

    for (const auto& file : findAudioFiles(folder))
    {
        if (threadShouldExit())
            return;
        scanFile(file);
    }

    if (! threadShouldExit())
        sendChangeMessage();
}

bool ScannerPresetUploader::waitWhileLoading(bool& holdsSamples)
{
    // The load's own completion (its metadata) runs on the message thread: asking there waits for it too.
    while (! threadShouldExit())
    {
        bool loading = true;
        if (! onMessageThread([this, &loading, &holdsSamples] {
                loading = sampler->isLoading();
                holdsSamples = ! sampler->getClip().isLoading() && sampler->hasSamples();
            }))
            return false;
        if (! loading)
            return true;
        wait(loadPollMs);
    }
    return false;
}

void ScannerPresetUploader::scanFile(const juce::File& file)
{
    // The previous file's preset may still be loading: one load at a time into the sampler.
    bool loaded = false;
    if (! waitWhileLoading(loaded) || ! onMessageThread([this, file] { sampler->loadAudio(file); })
        || ! waitWhileLoading(loaded))
        return;

    const auto title = file.getFileNameWithoutExtension();
    if (! loaded)
    {
        displayMessageWindow("FAILED to load");
        return;
    }

    const bool loop = file.getFullPathName().containsIgnoreCase("loop");
    if (loop)
        displayMessageWindow("LOOP FOUND ");
    if (! onMessageThread([this, loop] { sampler->setLooping(loop); }))
        return;

    displayMessageWindow("Uploading " + title);
    const auto answer = api.uploadAudio(file, packName, true);
    if (threadShouldExit())
        return;
    if (! answer.tree.hasProperty("id"))
    {
        displayMessageWindow("FAILED " + title);
        return;
    }

    const auto id = answer.tree["id"];
    onMessageThread([this, id, name = juce::File::createLegalFileName(title)] {
        auto metadata = sampler->getCurrentMetadata();
        metadata.setProperty("name", name, nullptr);
        metadata.setProperty("preset_name", name, nullptr);
        metadata.setProperty("id", id, nullptr);
        metadata.setProperty("tags", "clean", nullptr);
        metadata.setProperty("preset_group", "default", nullptr);
        metadata.setProperty("product_name", sampler->getName(), nullptr);
        metadata.setProperty("product_version", juce::String(sampler->getPlugVersion(), 2), nullptr);
        // The loaded clip is now the store's clip of that id: the preset's save below would otherwise
        // upload it a second time, and the preset's upload names it as its asset.
        sampler->getAssetMetaData().setProperty("id", id, nullptr);

        sampler->updateLibraryMeta(metadata, false);
        sampler->saveCurrentPreset();

        const auto found = PresetFiles::findNamed(sampler->getUserPluginPresetFolder(), PresetFiles::fileNameFor(name));
        const auto presetFile = found.isEmpty() ? juce::File() : found.getFirst();
        sampler->getWebClient().uploadPreset(sampler->getCurrentMetadata(), presetFile, false);

        sampler->addPreset(presetFile);
        sampler->refreshPresetsTree();
        sampler->loadPreset(name, false);
    });
}
