#include "online/FileDownloadTask.h"

#include "online/WebRequest.h"

namespace
{
constexpr int bufferSize = 32768;

// The part files being written in this process: two web clients asking for one file must not write
// one part file at once.
struct Claims
{
    juce::CriticalSection lock;
    juce::StringArray paths;
};

Claims& claims()
{
    static Claims all;
    return all;
}

bool claim(const juce::File& file)
{
    auto& c = claims();
    const juce::ScopedLock sl(c.lock);
    if (c.paths.contains(file.getFullPathName()))
        return false;
    c.paths.add(file.getFullPathName());
    return true;
}

void unclaim(const juce::File& file)
{
    auto& c = claims();
    const juce::ScopedLock sl(c.lock);
    c.paths.removeString(file.getFullPathName());
}
} // namespace

std::unique_ptr<FileDownloadTask> FileDownloadTask::start(const juce::URL& url, const juce::File& partFile,
                                                          juce::URL::DownloadTaskListener* listener)
{
    if (partFile == juce::File() || ! WebRequest::isTrustedAddress(url) || ! claim(partFile))
        return nullptr;

    std::unique_ptr<FileDownloadTask> task(new FileDownloadTask(url, partFile, listener));
    if (! task->startThread())
        return nullptr; // the destructor releases the claim
    return task;
}

FileDownloadTask::FileDownloadTask(const juce::URL& source, const juce::File& partFile,
                                   juce::URL::DownloadTaskListener* taskListener)
    : juce::Thread("Download Task"), url(source), listener(taskListener)
{
    targetLocation = partFile;
}

FileDownloadTask::~FileDownloadTask()
{
    cancel();
    waitForThreadToExit(-1);

    if (! hasEnded())
    {
        // The thread never ran.
        targetLocation.deleteFile();
        releaseClaim();
    }
}

void FileDownloadTask::cancel()
{
    signalThreadShouldExit();
    const juce::ScopedLock sl(streamLock);
    if (openStream != nullptr)
        openStream->cancel();
}

void FileDownloadTask::run()
{
    bool complete = false;
    {
        juce::WebInputStream stream(url, false); // a GET: the address's fields travel in its query
        stream.withConnectionTimeout(connectTimeoutMs).withNumRedirectsToFollow(0);
        {
            const juce::ScopedLock sl(streamLock);
            if (! threadShouldExit())
                openStream = &stream;
        }
        if (openStream != nullptr)
        {
            complete = fetch(stream);
            const juce::ScopedLock sl(streamLock);
            openStream = nullptr;
        }
        // Asked only once no other thread can cancel the stream any more.
        complete = complete && ! stream.isError() && (contentLength < 0 || downloaded == contentLength)
                   && ! threadShouldExit();
    }

    error = ! complete;
    finished = true;
    if (! complete)
        targetLocation.deleteFile();

    if (listener != nullptr && ! threadShouldExit())
        listener->finished(this, complete);

    // Left behind only when the listener did not take the finished file.
    targetLocation.deleteFile();
    releaseClaim();
    ended.store(true, std::memory_order_release);
}

bool FileDownloadTask::fetch(juce::WebInputStream& stream)
{
    if (! stream.connect(nullptr))
        return false;

    httpCode = stream.getStatusCode();
    contentLength = stream.getTotalLength();
    if (httpCode < 200 || httpCode >= 300 || contentLength > maxDownloadBytes)
        return false;

    return writeBody(stream);
}

bool FileDownloadTask::writeBody(juce::WebInputStream& stream)
{
    juce::FileOutputStream out(targetLocation, bufferSize);
    // A part file left by an earlier run must not be appended to.
    if (out.failedToOpen() || ! out.setPosition(0) || out.truncate().failed())
        return false;

    juce::HeapBlock<char> buffer(bufferSize);
    while (! threadShouldExit())
    {
        const auto n = stream.read(buffer.get(), bufferSize);
        if (n <= 0)
            break;
        if (downloaded + n > maxDownloadBytes || ! out.write(buffer.get(), static_cast<size_t>(n)))
            return false;
        downloaded += n;
        if (listener != nullptr)
            listener->progress(this, downloaded, contentLength);
    }
    out.flush();
    return out.getStatus().wasOk();
}

void FileDownloadTask::releaseClaim()
{
    if (std::exchange(claimed, false))
        unclaim(targetLocation);
}
