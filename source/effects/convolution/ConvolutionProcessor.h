#pragma once

#include "dsp/convolution/SwappableConvolution.h"
#include "framework/plugin/InternalPlugin.h"

#include <atomic>

// "Impulse Tester": convolves its block with a mono impulse response read from an audio file, through a
// non-uniformly partitioned convolution with a zero-latency head whose longer partitions spread their work
// over the blocks (SwappableConvolution). It lives only inside the
// convolution reverb, which loads responses through it and runs its signal path inside its own pipeline.
//
// Responses are read here, on the calling thread, so that every failure is known and named; the
// convolution then builds the engine on its own thread and swaps it in on the audio thread with a 50 ms
// crossfade, never waiting. A failed load keeps the previous response playing and is kept as the last
// error for the editor. Until a first response arrives the engine is silent.
//
// Threads: the block runs on the audio thread; loads come from the message thread (downloads), the owner's
// load/save thread (scenes) and preparation. The current file and the last error are guarded by fileLock;
// hand-offs to the convolution and its preparation by loadLock, since it takes them from one thread at a
// time. The audio thread takes neither.
class ConvolutionProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 36;
    // At most this many seconds of samples at the internal rate are read from a file.
    static constexpr double longestResponseSeconds = 5.0;
    static inline const juce::String downloadPack { "Tessarine" };

    enum ParamIndex
    {
        mixIndex = 0,
        numParams
    };

    ConvolutionProcessor();
    ~ConvolutionProcessor() override;

    const juce::String getName() const override { return "Impulse Tester"; }
    void releaseResources() override {}
    // Forgets the current file and has the next block clear the convolution's history; the response stays
    // in use. Any thread but the audio thread.
    void reset() override;
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override { InternalPlugin::setPlayHead(newPlayHead); }
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value&) override {}
    // No factory case or screen reaches these: the engine only lives inside the reverb. The caller owns
    // what either returns (ui/effects/convolution).
    juce::Component* createNativeUI() override;
    juce::Component* createIRGraph();
    void loadScene(juce::ValueTree scene) override; // load/save thread
    void saveScene(juce::ValueTree scene) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override; // message thread

    // Reads the file and hands it to the convolution as the response: the file's first channel, trimmed of
    // leading and trailing silence, normalised, at most longestResponseSeconds at the internal rate. On
    // success the file becomes the current one; on failure the previous response and file stay, and the
    // result (also kept as getLastError) names the file and the reason.
    juce::Result loadImpulseFromFile(const juce::File& file);

    juce::File getCurrentFile() const;
    juce::Result getLastError() const;
    // Whether a response has been loaded since construction (the engine is silent before).
    bool hasResponse() const noexcept { return responseLoaded.load(); }
    // The response in use on the audio thread, in samples at the prepared rate, and its latency.
    int getCurrentIRSize() const { return convolution.getCurrentIRSize(); }
    int getLatency() const { return convolution.getLatency(); }
    // The largest number of samples a load reads at the shared internal rate as it stands.
    juce::int64 getReadLimit();

    // Audio thread: clears the convolution's history after a block that was no number.
    void clearHistory() noexcept { convolution.reset(); }

    // Where downloaded responses are kept: Downloads/API/Media/1/Tessarine in the user's maker folder.
    static juce::File getDownloadFolder();

    // Loads the newest finished download that the web client holds, unless it was loaded already; the
    // walk stops at a download whose file has gone (message thread).
    void loadFinishedDownloads();

private:
    // Resolves a scene's "file" to a local file; requests a download when a relative one is missing.
    void loadSceneFile(const juce::String& storedPath, const juce::ValueTree& scene);
    void setLastError(const juce::Result& result);

    SwappableConvolution convolution;
    mutable juce::CriticalSection fileLock;
    juce::CriticalSection loadLock;
    std::atomic<bool> historyResetRequested { false };
    juce::File currentFile;
    juce::Result lastError = juce::Result::ok();
    juce::String lastDownloadLoaded; // the address and time of the download answer loaded last
    std::atomic<bool> responseLoaded { false };
    int lastPreparedRate = 0;

    JUCE_DECLARE_NON_COPYABLE(ConvolutionProcessor)
};
