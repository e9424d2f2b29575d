#pragma once

#include "framework/shared/MySharedData.h"
#include "online/API_Adaptor.h"

#include <functional>

class SamplePlayer;

// An administrator's bulk tool for the store's clip catalogue: on its own thread ("SP Scanner") it takes
// every audio file below the desktop folder "Sample Player", loads it into the sampler, uploads it to the
// store's clip service, saves a sampler preset carrying the store's clip id, uploads that preset and adds
// it to the local presets. Every failure shows only in the transient message window and skips the file.
//
// Threads: the walk, the waiting and the uploads run on the tool's thread; every operation on the sampler
// (loading, its mode, metadata and presets) is posted to the message thread and awaited, and abandoned
// when the thread is asked to stop. The sampler owns the tool and destroys it before itself: the
// destructor stops the thread, cancelling an upload in flight.
class ScannerPresetUploader : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    static constexpr const char* packName = "Sample Player";
    static constexpr const char* scanFolderName = "Sample Player";
    static constexpr int loadPollMs = 50;
    static constexpr int stopTimeoutMs = 10000;

    // Starts the scan at once. A broadcaster only posts to listeners it already has, and a scan of an empty
    // folder can end before the creator gets to add one: the listener given here is added before the start.
    explicit ScannerPresetUploader(SamplePlayer* sampler, juce::ChangeListener* scanEndListener = nullptr);
    ~ScannerPresetUploader() override;

    void run() override;

    static juce::File getScanFolder();
    // The audio files below the folder, following links but entering no folder twice.
    static juce::Array<juce::File> findAudioFiles(const juce::File& folder);

private:
    // Runs f on the message thread and waits; false when the thread was asked to stop first (f then never
    // runs).
    bool onMessageThread(std::function<void()> f);
    void scanFile(const juce::File& file);
    // Polls the sampler until it loads nothing; false when asked to stop first.
    bool waitWhileLoading(bool& holdsSamples);

    SamplePlayer* sampler;
    API_Adaptor api;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScannerPresetUploader)
};
