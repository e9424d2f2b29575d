#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// The library's preview player: one per process, owned by the shared data. The browser starts the
// beginning of a local file or of a remote item (up to three seconds at the player's rate) and the
// master adds it to its mix, after the decks and samplers and before its own effects.
//
// Threads: play, stop and the queries run on the message thread; remote items are fetched by download
// jobs the player owns; getNextAudioBlock runs on the audio thread. The preview buffer, the reader and the
// position change only under one process-wide lock, which the audio thread only ever tries: while another
// thread holds it, that block gets no preview. Every remote request has a number; a download installs its
// audio only while its number is still the current request, so a newer request or an unload voids it.
class AudioPlayer : public juce::ChangeBroadcaster, public juce::AudioSource
{
public:
    static constexpr double previewSeconds = 3.0;
    static constexpr int bytesPerPreviewSample = 10; // the byte limit of a download per sample of the limit
    static constexpr int maxPreviewChannels = 8;
    static constexpr int connectionTimeoutMs = 10000;

    AudioPlayer();
    // Voids every pending request, cancels its connection and waits for its job.
    ~AudioPlayer() override;

    // The preparing thread of the master.
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    // Audio thread: adds the preview into the buffer; never waits and never allocates.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    //==== Message thread ==============================================================================
    // Previews a local file given by its absolute path; a relative path plays nothing, a missing file
    // unloads.
    void play(juce::String path);
    // Previews a remote item (http or https): the address playing restarts at once, another one is fetched.
    void play(juce::URL address);
    // Replays the item last given by its path.
    void play();
    // Plays from a sample of the preview; a position beyond its length does nothing.
    void play(int position);
    void stop() noexcept { playing.store(false); }
    // Voids a pending download; stops a playing preview, or else forgets the item.
    void unload();

    bool isPlaying() const noexcept { return playing.load(); }
    // Empty while not playing; otherwise the address (with its parameters), else the loaded file's path.
    juce::String getPlayingItem() const;
    bool isFileLoaded() const;
    int getPlayPosition() const noexcept { return position.load(); }

    //==== Read-outs (not for the audio thread: some take the lock) ===================================
    int getPreviewLength() const;
    int getPreviewChannels() const;
    float getPreviewSample(int channel, int index) const;
    int getSampleLimit() const noexcept { return sampleLimit.load(); }
    int getByteLimit() const noexcept { return byteLimit.load(); }
    int getPlayerRate() const noexcept { return playerRate.load(); }
    // The bytes the last installed download fetched.
    juce::int64 getLastDownloadSize() const noexcept { return lastDownloadSize.load(); }
    int getNumPendingDownloads() const;
    // Audio-thread blocks that found the lock held and so got no preview.
    juce::uint64 getLockMisses() const noexcept { return lockMisses.load(); }
    // The lock the audio thread tries; tests hold it to see the audio thread skip.
    static juce::CriticalSection& getLock();

private:
    class DownloadJob;
    friend class DownloadJob;

    struct Preview
    {
        juce::AudioBuffer<float> buffer;
        std::unique_ptr<juce::AudioFormatReader> reader;
    };

    void loadFile(const juce::File& file);
    // Decodes the start of the reader's audio and converts it to the player's rate (any thread, no lock).
    bool buildPreview(juce::AudioFormatReader& reader, juce::AudioBuffer<float>& destination) const;
    // Installs a built preview and starts it, under the lock.
    void install(Preview& preview);
    void clearPreview();
    bool isCurrent(juce::uint64 request) const noexcept { return currentRequest.load() == request; }

    // Download jobs register their stream so that a newer request or the destructor can cancel it.
    bool registerStream(juce::WebInputStream& stream, juce::uint64 request);
    void unregisterStream(juce::WebInputStream& stream);
    void cancelStaleStreams();
    void runDownload(const juce::URL& address, juce::uint64 request);

    juce::String itemText;
    juce::URL address;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormatManager formatManager;
    std::atomic<int> playerRate { 0 };
    std::atomic<int> position { 0 };
    std::atomic<bool> playing { false };
    juce::AudioBuffer<float> previewBuffer { 2, 6000 };
    juce::File loadedFile;
    std::atomic<int> sampleLimit { 10000 };
    std::atomic<int> byteLimit { 100000 };
    std::atomic<juce::uint64> currentRequest { 0 };
    std::atomic<juce::uint64> requestCounter { 0 };
    std::atomic<juce::int64> lastDownloadSize { 0 };
    std::atomic<juce::uint64> lockMisses { 0 };

    juce::CriticalSection formatLock; // the format manager, for jobs and the message thread
    juce::CriticalSection streamsLock;
    juce::Array<std::pair<juce::WebInputStream*, juce::uint64>> openStreams;
    bool closing = false;
    std::unique_ptr<juce::ThreadPool> downloads; // made on the first remote request

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioPlayer)
};
