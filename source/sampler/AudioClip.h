#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

// The audio one sampler pad plays: a stereo float buffer at the clip's rate (the owner sets it to the
// internal rate before any load), the file it came from and an RMS overview for waveform displays. Files
// load on the clip's own "Clip Loader" thread, converted to the clip's rate on the way; the buffer can be
// written back as WAV or FLAC.
//
// Threads: the lock guards the buffer and the overview; the loader holds it for a whole load. The audio
// thread never takes it: it holds a ScopedAudioRead for the block in which it reads the buffer and reads
// only when canRead(). Every change of the buffer waits until no such read is open, so a clear() or a new
// load during playback never pulls the memory from under a block being played.
// Change messages (delivered on the message thread) follow a finished load, the end of the loader's run,
// clear() and buildCachedArray().
class AudioClip : public juce::ChangeBroadcaster, public juce::Thread
{
public:
    AudioClip();
    AudioClip(const juce::File& file, float clipSampleRate); // starts loading the file on the loader thread
    ~AudioClip() override;

    // The rate every load converts to; until it is set (0) a load yields an empty buffer.
    void setSampleRate(float newSampleRate) noexcept { sampleRate.store(newSampleRate); }
    float getSampleRate() const noexcept { return sampleRate.load(); }

    //==============================================================================================
    // Audio thread: lock-free, wait-free reads.

    class ScopedAudioRead
    {
    public:
        explicit ScopedAudioRead(const AudioClip& c) noexcept : clip(c)
        {
            clip.audioReads.fetch_add(1);
            readable = clip.isReadyForAudio();
        }
        ~ScopedAudioRead() { clip.audioReads.fetch_sub(1); }

        bool canRead() const noexcept { return readable; }
        const juce::AudioBuffer<float>& getBuffer() const noexcept { return clip.buffer; }
        // In-place writes of the audio thread (recording, overdubs): samples only, never the size, and
        // only while canRead().
        juce::AudioBuffer<float>& getBufferForWriting() const noexcept
        {
            return const_cast<juce::AudioBuffer<float>&>(clip.buffer);
        }

        ScopedAudioRead(const ScopedAudioRead&) = delete;
        ScopedAudioRead& operator=(const ScopedAudioRead&) = delete;

    private:
        const AudioClip& clip;
        bool readable = false;
    };

    bool isLoading() const noexcept { return loading.load(); }
    bool isReadyForAudio() const noexcept { return ! loading.load() && changes.load() == 0 && ! isThreadRunning(); }

    // The buffer for threads that do not race its writers (the message thread between loads, tests).
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }

    //==============================================================================================
    // Message thread and worker threads.

    // Loads a file (on the loader thread unless synchronous). True when the file is already the clip's, when
    // an asynchronous load started, or when a synchronous load succeeded; false for a missing file (the clip
    // is then emptied) or a synchronous load of a file that is not readable audio (emptied as well).
    bool loadFileToClip(const juce::File& file, bool synchronous);
    bool loadFileToClip(const juce::String& path);

    // The load itself: reader, rate conversion, fades, overview. Returns false when nothing was loaded.
    bool loadToBuffer();

    // Stops a running load (never holding the lock while waiting for it) and empties the clip.
    void clear();

    // Writes the buffer: ".wav" as 32-bit float WAV, ".aif"/".aiff" as 24-bit AIFF, anything else as
    // 24-bit FLAC. Written through a temporary file, so a failed write leaves an existing target whole.
    bool saveClipToFile(const juce::File& target);

    // Replaces the buffer by a copy of source (a mono source fills both channels), with fades and overview.
    void setBuffer(const juce::AudioBuffer<float>& source);

    // Two channels of numSamples: the content is kept unless discard, new space is silent, and a length
    // that fits the present storage reallocates nothing.
    void setLength(int numSamples, bool discard);

    // 10 ms linear fade-in and fade-out, each only where the buffer does not already start or end at 0.
    void addFades();

    juce::File getFile() const;
    juce::CriticalSection& getLock() noexcept { return lock; }

    // Runs edit(buffer) under the lock with the buffer closed to audio reads, for workers and the message
    // thread that reshape the audio in place (a recorded loop's fold and trim). Changes no overview.
    template <typename Edit>
    void editBuffer(Edit&& edit)
    {
        const juce::ScopedLock sl(lock);
        const ScopedChange change(*this);
        edit(buffer);
    }

    // Overview
    void buildCachedArray(float binSize);
    void rebuildCacheRegion(int startSample, int numSamples);
    void refreshFullRMS();
    void clearRMS();
    float getRmsBinSize() const noexcept { return rmsBinSize; }
    int getNumRmsBins() const;
    float getCachedRMS(int position, int windowSamples, int channel); // channel 0, 1 or -1 (mean)

    // The overview of a buffer the audio thread is writing: the writer measures the bins it touched and the
    // message thread stores them here. A bin measured before the buffer last changed, or at another bin size,
    // describes samples that are no longer there and is dropped.
    int getShapeEpoch() const noexcept { return shapeEpoch.load(); }
    void storeOverviewBin(int epoch, float binSize, int index, float left, float right);
    // Where bin `index` of an overview of binSize lies in a buffer of length samples; a negative start when
    // it lies outside.
    static juce::Range<int> binSpan(int length, float binSize, int index) noexcept;
    static std::pair<float, float> binLevels(const juce::AudioBuffer<float>& audio, juce::Range<int> span) noexcept;
    void addToArray(float* dest, int centreSample, int numPoints, int spanSamples);

    // Scenes: "path" (and "fileToLoad") on the owner's node; older scenes nest an "AudioClip" child.
    void saveScene(juce::ValueTree node);
    void loadScene(juce::ValueTree node);

    static inline const juce::Identifier pathProperty { "path" };
    static inline const juce::Identifier fileToLoadProperty { "fileToLoad" };
    static inline const juce::Identifier legacyChildType { "AudioClip" };
    static constexpr int readChunk = 32768;
    static constexpr int writeBlock = 2048;

    void run() override;

private:
    enum class LoadResult
    {
        loaded,
        unreadable,
        abandoned
    };

    // Held by every writer of the buffer: closes the buffer to new audio reads and waits for open ones.
    struct ScopedChange
    {
        explicit ScopedChange(AudioClip& c) noexcept;
        ~ScopedChange()
        {
            clip.shapeEpoch.fetch_add(1);
            clip.changes.fetch_sub(1);
        }
        AudioClip& clip;
    };

    void setFile(const juce::File& newFile);
    LoadResult readIntoBuffer(const juce::File& source); // under the lock
    LoadResult abandonLoad(); // an exit request: the buffer is left empty, the requester cleans up
    bool convertToClipRate(double fileRate);
    void computeBin(int index, int start, int count);

    std::atomic<bool> loading { false };
    std::atomic<int> changes { 0 };
    std::atomic<int> shapeEpoch { 0 }; // counts finished changes; no audio read spans one
    mutable std::atomic<int> audioReads { 0 };
    juce::AudioBuffer<float> buffer;
    juce::CriticalSection lock;
    juce::File file;
    juce::CriticalSection fileLock; // held only to copy the file, so that queries never wait for a load
    std::atomic<float> sampleRate { 0.0f };
    std::atomic<float> rmsBinSize { 0.0f }; // written under the lock, read by the recorder without it
    juce::Array<float> leftRMS, rightRMS;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioClip)
};
