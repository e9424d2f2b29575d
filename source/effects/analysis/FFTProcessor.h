#pragma once

#include "dsp/fft/FFTCore.h"
#include "dsp/fft/RealFFTCore.h"
#include "dsp/fft/FFT_Frame.h"
#include "dsp/fft/MelFilterBank.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/util/LockFreeQueue.h"
#include "framework/util/MultiReaderSnapshotExchange.h"

#include <atomic>
#include <complex>

// "FFT Processor": passes its audio through untouched and analyses it. Embedded in other effects it is the
// shared spectral engine: a windowed power-of-two FFT with its inverse for their own processing, a mono
// feed of the audio (and optionally of a dry input beside it) that a spectrum view drains into mel bands,
// and a one-bar measure ring the frame history cuts frames from.
//
// Threads: the audio thread (the callback, process_difference, calculateFFT/inverseFFT, writeToSTFTBuffer),
// one spectrum reader (getMelSpectrum, getMelDiffSpec, getNumReadyInQueue, getCurrentFFT), the history worker
// (read_STFT, is_STFT_available, calculateFrameSpectrum, resetSTFT) and the message thread (construction,
// preparation, setResolution). Everything that follows the FFT size is built whole on the resizing thread
// and handed over by a hazard-slot exchange: each of the three users takes the newest set at the start of
// its block or read, with work memory of its own, and never waits for a resize.
class FFTProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 12;
    // Larger requests are taken as this: a frame of over a second at 96 kHz serves no view, and an absurd
    // size (a corrupt option, a huge duration) would otherwise ask for gigabytes of transform memory.
    static constexpr int maximumSize = 1 << 17;

    // One feed: the audio thread writes the queue, one reader drains it through the ring.
    struct FFT_DataPipe
    {
        FFT_DataPipe();
        ~FFT_DataPipe();
        void init(float) {}
        // Reader: everything queued into the ring, then the ring unrolled into destination oldest first.
        void drain(float* destination, int count);

        LockFreeQueue::Ptr queue;
        juce::Array<float> ring;
        int position = 0;

        JUCE_DECLARE_NON_COPYABLE(FFT_DataPipe)
    };

    // Everything that follows the FFT size S: an engine per user thread, the two feeds (queues of 2S) and the
    // readers' spectra and scratch.
    struct Resolution
    {
        Resolution(int fftSize, bool hannWindow);

        const int size;
        FFTCore audioCore, readerCore;
        RealFFTCore historyCore; // the history's frames: a real transform of half the work
        juce::Array<std::complex<float>> readerSpectrum, historySpectrum;
        FFT_DataPipe outputPipe, inputPipe;
        juce::Array<float> frameBuffer; // reader: the last S queued samples
        juce::Array<float> historyWork; // history worker: a frame's mono samples
    };

    FFTProcessor();
    ~FFTProcessor() override;

    //==== Effect hooks ================================================================================
    const juce::String getName() const override { return "FFT Processor"; }
    void releaseResources() override {}
    void prepareToPlay_internal(double sampleRate, int maximumBlock) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value&) override {}
    juce::Component* createNativeUI() override { return nullptr; }
    void handleAsyncUpdate() override;

    //==== Size and window (message thread) ============================================================
    // Rounds size (1 .. maximumSize) up to a power of two; a new size builds a new set and sends a change
    // message.
    void setResolution(int size, bool option);
    void setResMs(float milliseconds, bool option);
    void rebuildWindow();
    void setOverlap(float fraction) { spacing = (float) fftSize.load() * fraction; }
    void setSpacing(float samples) { spacing = samples; }

    //==== Transforms for the effect's own processing (audio thread) ===================================
    // Writes at most output.size() of the S values.
    void calculateFFT(const float* input, juce::Array<std::complex<float>>& output, bool applyWindow);
    // Writes min(input.size(), S) samples to output; input values beyond S are ignored, missing ones are 0.
    void inverseFFT(float* output, juce::Array<std::complex<float>>& input);
    // The analysis window of the set the audio thread holds: read it where the transforms run.
    const juce::Array<float>& getWindow();

    // The difference feed: a mono mix of input to the second feed, of processed to the main one.
    void process_difference(juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& processed);

    //==== Spectrum reads (one reader thread) ==========================================================
    // The returned values stay valid until the reader's next read.
    float* getMelSpectrum(int bands, bool logarithmic = true);
    float* getMelDiffSpec(int bands);
    int getNumReadyInQueue();
    float* getCurrentFFT();

    //==== Measure ring ================================================================================
    // The audio thread never builds a ring, nor posts for one: a bar of another length is only noted, and
    // the thread that reads the ring (the frame history's worker) builds it with serviceRingRequest.
    void writeToSTFTBuffer(juce::AudioBuffer<float>& buffer); // audio thread
    // False while the write position lies in the region, or while the audio thread still writes another
    // ring than the newest one.
    bool is_STFT_available(int start, int length); // history worker
    // False, leaving the frame as it was, when the audio thread is writing into the region right now: a
    // block never lands in a region while it is read (its samples there are dropped instead).
    bool read_STFT(int start, int length, FFT_Frame* frame); // history worker
    void calculateFrameSpectrum(FFT_Frame* frame);           // history worker
    void resetSTFT();                                        // any thread; the audio thread clears
    int getSTFTLength();                                     // history worker: the ring it reads
    int getSTFTWritePosition() const noexcept { return stftWritePosition.load(); }
    // The ring length the shared play head's bar asks for now (any thread).
    int getMeasureRingLength();
    // Builds the ring the audio thread asked for, if any (any thread but the audio thread; allocates).
    void serviceRingRequest();

    static void buildMelSpec(const juce::Array<std::complex<float>>& spectrum, float* output, int bands,
                             float sampleRate, float, float, juce::Array<float>* phases, bool logarithmic);

    juce::String getNoteName() const;
    juce::Array<float> getNoteResponse(int, int, int) { return {}; }

    //==== Fields ======================================================================================
    std::atomic<bool> stftEnabled { false };
    std::atomic<int> fftSize { 0 };
    std::atomic<int> useWindow { 1 }; // 1 the Hann window, anything else ones; rebuildWindow applies it
    float spacing = 0.0f;             // hop kept for clients; nothing here reads it
    bool windowOption = true;
    std::atomic<bool> hasSignal { false };
    std::atomic<juce::uint32> lastDataTime { 0 };
    juce::StringArray noteNames { "C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B ", "C " };
    bool noteEnabled[12] = { true, true, true, true, true, true, true, true, true, true, true, true };
    float noteRatios[12] = { 1.0f,          16.0f / 15.0f, 9.0f / 8.0f, 6.0f / 5.0f, 5.0f / 4.0f, 4.0f / 3.0f,
                             45.0f / 32.0f, 3.0f / 2.0f,   8.0f / 5.0f, 5.0f / 3.0f, 9.0f / 5.0f, 15.0f / 8.0f };
    juce::uint16 currentNote = 0xFFFF;
    // Two views may show one analyser, but its feeds have one consumer: a reader try-locks this around its
    // spectrum reads and skips its pass when another reader holds it.
    juce::SpinLock readerLock;

    // Whether any spectrum view reads this analyser now. A view holds a watch while it exists, so an owner
    // whose feeds only views read (an equaliser's analysers) can leave them unfed while no editor is open.
    void addWatch() noexcept { watches.fetch_add(1, std::memory_order_relaxed); }
    void removeWatch() noexcept { watches.fetch_sub(1, std::memory_order_relaxed); }
    bool isWatched() const noexcept { return watches.load(std::memory_order_relaxed) > 0; }

private:
    // The readers' indices in the exchanges.
    enum ReaderThread
    {
        audioReader = 0,
        spectrumReader = 1,
        historyReader = 2
    };

    struct MeasureRing
    {
        explicit MeasureRing(int length) : buffer(2, length) { buffer.clear(); }
        juce::AudioBuffer<float> buffer;
        bool isClear = true;
    };

    void publishResolution(int size);
    void publishRing(int length);
    void feedMono(const juce::AudioBuffer<float>& block, int start, int count, LockFreeQueue& queue); // audio
    // Audio thread: the ring to write, asking the message thread for one of `length` when it differs.
    MeasureRing* ringForLength(int length);
    int ringLengthFor(int measureLength) const noexcept;
    void writeRing(MeasureRing& ring, juce::AudioBuffer<float>& block, int position);
    // Reader: a windowed spectrum of the pipe's last S samples into the reader's spectrum.
    void readerSpectrumOf(Resolution& set, FFT_DataPipe& pipe);
    // The reader's spectrum as bands, through a filter bank made again only when its geometry changes.
    void readerMelOf(const Resolution& set, float* output, int bands, bool logarithmic);

    juce::CriticalSection processLock; // serialises the resizing threads; no reader takes it
    MultiReaderSnapshotExchange<Resolution, 3> resolutions;
    MultiReaderSnapshotExchange<MeasureRing, 3> rings;
    std::atomic<int> requestedRingLength { 0 };
    std::atomic<int> stftWritePosition { 0 };
    std::atomic<bool> resetRequested { false };
    // The ring span being read (history worker) and the one being written (audio thread), packed by
    // packSpan; noSpan when idle. Each side announces its own before it looks at the other's, so at least
    // one of two overlapping accesses sees the other and keeps out of it.
    static constexpr juce::int64 noSpan = -1;
    static juce::int64 packSpan(int start, int length) noexcept
    {
        return ((juce::int64) start << 32) | (juce::int64)(juce::uint32) length;
    }
    static bool spanHolds(juce::int64 span, int index, int ringLength) noexcept;
    static bool spansOverlap(juce::int64 a, juce::int64 b, int ringLength) noexcept;
    std::atomic<juce::int64> readSpan { noSpan }, writeSpan { noSpan };
    std::atomic<int> watches { 0 };

    juce::AudioBuffer<float> monoBuffer;         // audio thread
    juce::Array<float> magnitudes, diffSpectrum; // spectrum reader
    MelFilterBank readerMelBank;

    JUCE_DECLARE_NON_COPYABLE(FFTProcessor)
};
