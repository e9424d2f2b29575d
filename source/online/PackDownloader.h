#pragma once

#include "online/API_Adaptor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

class LibraryManager;

// The library's "Pack Downloader": fetches every preset of one preset pack, with the clip each preset
// uses, through a web client of its own, keeping fewer than maxOutstanding requests and downloads
// waiting on it. It runs one pack at a time; the library tells its listeners when a pack is done.
// A stop is seen within a poll interval wherever the run waits: the client's open request is cancelled
// and the run ends without telling anyone, its client cleared.
//
// Finished downloads of "<name>_sample.flac" on its client bring the preset of that name for "SFZ".
class PackDownloader : public juce::Thread, public juce::ChangeListener
{
public:
    static constexpr int maxOutstanding = 11; // the run waits while this many are outstanding
    static constexpr int pollMs = 100;

    explicit PackDownloader(LibraryManager* owner);
    // Stops a running pack (never killing the thread) and closes the client.
    ~PackDownloader() override;

    // Message thread, with the thread not running: hands over the library's own pack node. The node's
    // "id", "plugin" (the given plug-in when it has none) and preset names are read now.
    void setPack(juce::ValueTree packNode, const juce::String& plugin);
    // Asks a running pack to stop, cancelling the client's open request until the thread has ended or
    // timeoutMs have passed (a negative time-out waits as long as it takes). True once it has ended.
    bool stop(int timeoutMs);

    bool isDownloading(int packId) const;
    // i/n as preset i of n starts; it keeps its last value after the run.
    float getProgress() const noexcept { return progress.load(); }

    // Requests waiting in the client's queue plus its unfinished downloads.
    int getNumOutstanding() const;
    API_Adaptor& getClient() noexcept { return client; }

    void run() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    // Sleeps in poll steps while the condition holds; false when a stop came meanwhile.
    bool waitWhile(const std::function<bool()>& condition);
    void fetchPreset(const juce::String& name);

    LibraryManager* const library;
    API_Adaptor client;
    juce::ValueTree pack;
    std::atomic<float> progress { 0.0f };

    // What the run reads of the pack, taken on the message thread at hand-over.
    juce::String plugin;
    std::atomic<int> packId { -1 };
    juce::ValueTree presetNames;

    JUCE_DECLARE_NON_COPYABLE(PackDownloader)
};
