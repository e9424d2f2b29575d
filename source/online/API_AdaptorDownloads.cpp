#include "online/API_Adaptor.h"

#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"
#include "online/FileDownloadTask.h"
#include "online/WebRequest.h"

// Downloads: queued like any request, started by the worker as a FileDownloadTask that writes a ".tmp"
// sibling of the target, and announced once the finished file has taken its final name.

namespace
{
const juce::String partSuffix { ".tmp" };

bool isPreset(const juce::File& file) { return file.hasFileExtension(".fx"); }

juce::File partFileOf(const juce::File& target) { return juce::File(target.getFullPathName() + partSuffix); }

juce::File finalFileOf(const juce::File& partFile)
{
    return juce::File(partFile.getFullPathName().dropLastCharacters(partSuffix.length()));
}

// Downloads write only below the user's Downloads and Presets folders, whatever they were given (a
// juce::File has its ".." steps resolved already).
bool isDownloadTarget(const juce::File& file)
{
    return file.isAChildOf(downloadDirectory()) || file.isAChildOf(presetDir());
}
} // namespace

void API_Adaptor::deleteTasks(juce::OwnedArray<juce::URL::DownloadTask>& tasks)
{
    // All asked to stop first, so that their waits overlap; deleted without the download lock, which
    // a task's last listener call may need.
    for (auto* task : tasks)
        if (auto* own = dynamic_cast<FileDownloadTask*>(task))
            own->cancel();
    tasks.clear();
}

bool API_Adaptor::isRunning(const juce::URL::DownloadTask* task) const
{
    const auto* own = dynamic_cast<const FileDownloadTask*>(task);
    return own != nullptr && ! own->hasEnded();
}

void API_Adaptor::download(juce::URL url)
{
    if (url.isEmpty())
        return;
    addDownload(url, getLocalFileForDownload(url));
}

void API_Adaptor::addDownload(juce::URL url, juce::File target)
{
    // The addresses come from answers: one that is not the service's, or not https to a trusted host, is
    // refused before anything is made on disk.
    if (closing || ! hasBaseAddress() || ! isDownloadTarget(target) || ! WebRequest::isTrustedAddress(url)
        || isDownloading(target))
        return;
    target.getParentDirectory().createDirectory();
    addRequest(url, RequestType::download, target);
}

void API_Adaptor::startDownload(juce::URL url, juce::File target)
{
    const juce::ScopedLock sl(downloadLock);
    if (closing || ! isDownloadTarget(target))
        return;

    if (const auto name = target.getFileName(); name.containsChar('_'))
        target = target.getSiblingFile(name.replaceCharacter('_', ' '));

    // An existing file is fetched again only when it is a preset, which a newer version may replace.
    if (target.exists() && ! isPreset(target))
        return;

    const auto partFile = partFileOf(target);
    if (isDownloading(partFile))
        return;

    int freeSlot = -1, running = 0;
    for (int i = 0; i < downloads.size(); ++i)
    {
        if (isRunning(downloads.getUnchecked(i)))
            ++running;
        else if (freeSlot < 0)
            freeSlot = i;
    }
    if (running >= maxDownloads)
        return;

    // The task's own thread connects: this lock is never held across a network wait.
    auto task = FileDownloadTask::start(url, partFile, this);
    if (task == nullptr)
        return;
    if (freeSlot >= 0)
        downloads.set(freeSlot, task.release(), true); // the finished task there has ended its thread
    else
        downloads.add(task.release());
}

void API_Adaptor::finished(juce::URL::DownloadTask* task, bool success)
{
    if (closing)
        return;

    if (success)
    {
        const auto partFile = task->getTargetLocation();
        const auto finalFile = finalFileOf(partFile);
        if (partFile.existsAsFile() && partFile.replaceFileIn(finalFile))
            saveResponse(juce::URL(finalFile), finalFile.getFullPathName());
    }

    downloadProgress = 0;
    sendChangeMessage();
}

void API_Adaptor::progress(juce::URL::DownloadTask*, juce::int64 downloaded, juce::int64 total)
{
    downloadProgress = total <= 0
                           ? 100
                           : static_cast<int>(static_cast<double>(downloaded) * 100.0 / static_cast<double>(total));
}

bool API_Adaptor::isDownloading(juce::File file)
{
    const juce::ScopedLock sl(downloadLock);
    for (auto* task : downloads)
    {
        if (! isRunning(task))
            continue;
        const auto partFile = task->getTargetLocation();
        if (file == juce::File() || file == partFile || file == finalFileOf(partFile))
            return true;
    }
    return false;
}

int API_Adaptor::getNumUnfinishedDownloads() const
{
    const juce::ScopedLock sl(downloadLock);
    int unfinished = 0;
    for (auto* task : downloads)
        if (isRunning(task))
            ++unfinished;
    return unfinished;
}

void API_Adaptor::cancelDownload(juce::File file)
{
    juce::OwnedArray<juce::URL::DownloadTask> cancelled;
    {
        const juce::ScopedLock sl(downloadLock);
        for (int i = 0; i < downloads.size(); ++i)
        {
            auto* task = downloads.getUnchecked(i);
            if (! isRunning(task))
                continue;
            const auto partFile = task->getTargetLocation();
            if (file == juce::File() || file == partFile || file == finalFileOf(partFile))
                cancelled.add(downloads.removeAndReturn(i--));
        }
    }
    deleteTasks(cancelled);
}

bool API_Adaptor::check_image_downloaded(juce::URL url)
{
    if (! juce::URL::isProbablyAWebsiteURL(url.toString(true)))
        return false;
    // The maker's domain: the service's own hosts and the download hosts of the settings.
    if (! ServiceAddress::isTrustedFetchAddress(url.toString(false)))
        return false;
    // The file the download would write, "_" already turned into spaces.
    return getLocalFileForDownload(url).existsAsFile();
}

void API_Adaptor::getImage(juce::URL url)
{
    if (! check_image_downloaded(url))
        download(url);
}

void API_Adaptor::getImageAtUrl(juce::String address)
{
    signalThreadShouldExit();
    download(juce::URL(address));
}
