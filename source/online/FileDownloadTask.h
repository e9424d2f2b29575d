#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// One file download on its own thread, with the listener calls of JUCE's download tasks. JUCE 7's own
// task on Linux connects on the calling thread without a time-out, ignores the HTTP status and creates
// its file before anything has arrived; this one connects on its thread (3000 ms time-out), writes only
// a 2xx answer, and takes every byte of a stated length as the mark of success.
//
// The task writes its part file and nothing else. On success the listener's finished() call may move
// that file to its final name; whatever is left of it afterwards, and the part file of a failed,
// cancelled or destroyed task, is deleted. Only one task of the process writes a given part file.
class FileDownloadTask : public juce::URL::DownloadTask, private juce::Thread
{
public:
    static constexpr int connectTimeoutMs = 3000;
    static constexpr juce::int64 maxDownloadBytes = juce::int64(1) << 30;

    // The running task, or nullptr when the address is not a trusted one (WebRequest::isTrustedAddress)
    // or another task of the process is writing partFile already.
    static std::unique_ptr<FileDownloadTask> start(const juce::URL& url, const juce::File& partFile,
                                                   juce::URL::DownloadTaskListener* listener);

    // Cancels a running download and waits for its thread.
    ~FileDownloadTask() override;

    // Asks a running download to stop without waiting for it; the destructor then waits less. Owners
    // deleting many tasks cancel them all first.
    void cancel();

    // True once the listener has had its last call: the task is done with its file and its listener.
    bool hasEnded() const noexcept { return ended.load(std::memory_order_acquire); }

private:
    FileDownloadTask(const juce::URL& url, const juce::File& partFile, juce::URL::DownloadTaskListener* listener);

    void run() override;
    bool fetch(juce::WebInputStream& stream);
    bool writeBody(juce::WebInputStream& stream);
    void releaseClaim();

    const juce::URL url;
    juce::URL::DownloadTaskListener* const listener;
    juce::CriticalSection streamLock;
    juce::WebInputStream* openStream = nullptr;
    std::atomic<bool> ended { false };
    bool claimed = true;

    JUCE_DECLARE_NON_COPYABLE(FileDownloadTask)
};
