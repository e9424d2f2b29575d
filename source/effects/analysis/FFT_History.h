#pragma once

#include "dsp/fft/FFTCore.h"
#include "dsp/fft/FFT_Frame.h"
#include "dsp/fft/MelFilterBank.h"
#include "effects/analysis/FFTProcessor.h"
#include "framework/shared/MySharedData.h"

#include <atomic>
#include <complex>

// One bar of analysis frames tied to the host's timeline. The "Frame Allocator" worker follows the position
// in the bar and, for every 1/128 of it whose region of the source's measure ring has been written, cuts
// that frame and analyses it: spectrum and its statistics, change against the frame before, mel bands and
// their change, cepstral coefficients.
//
// Threads: the worker refreshes and fills the frames; the message thread constructs, restarts the worker
// after a change of the source's resolution and reads frames (through ScopedFrameRead, which holds the
// frame-array lock while one frame is read); the audio thread only writes the ring. Nothing here is ever
// killed: a stop signals the loop, which checks for it between frames and in its 2 ms waits (the source's
// callback lock, which it needs to size the frames, is tried in those waits), and waits for it to end.
class FFT_History : public juce::ChangeListener, public juce::Thread
{
public:
    static constexpr int numFrames = 128;
    static constexpr int numMelBands = 128;
    static constexpr int mfccSize = 256;
    static constexpr int waitMs = 2;
    static constexpr int stopLimitMs = 4000;

    // Message thread. The worker is not started.
    explicit FFT_History(FFTProcessor* sourceToRead);
    ~FFT_History() override;

    //==== Worker ======================================================================================
    // Sizes every frame to the source's FFT size; a stop request ends it early and keeps the refresh due.
    void refreshFrames();
    void run() override;
    // One pass: cuts and analyses the frames from nextFrame up to the play position's frame, and returns at
    // the first one whose region is not complete yet (the next pass, 2 ms later, tries it again).
    void process_frames();
    // Analyses frame index now, whether its region is complete or not. Returns 0.
    int readFrame(int index);
    // nextFrame 0, and the source's ring cleared at the audio thread's next block.
    void resetFFT();

    //==== Message thread ==============================================================================
    // The source's resolution changed: stop, mark the refresh and start again.
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    // Starts the worker once the source has a sample rate; nothing while it runs.
    void startWorker();
    // Asks the loop to end and returns once it has.
    void stopWorker();
    // True from the worker's first start on (any thread): a restart after a resolution change is no reason
    // to ask for a start.
    bool hasStarted() const noexcept { return started.load(); }

    //==== Readers =====================================================================================
    // Holds the frame-array lock for as long as it lives: the frame neither changes size nor is
    // re-analysed meanwhile. get() is null for an index outside the frames.
    class ScopedFrameRead
    {
    public:
        ScopedFrameRead(FFT_History& history, int index);
        const FFT_Frame* get() const noexcept { return frame; }
        const FFT_Frame* operator->() const noexcept { return frame; }

    private:
        const juce::ScopedLock lock;
        const FFT_Frame* frame;
    };

    int getNumFrames() const;
    int getNextFrame() const noexcept { return nextFrame.load(); }
    int getFrameSize() const noexcept { return (int) frameSize.load(); }
    // Calls of startWorker made off the message thread (0 in a sound build: the audio thread only asks).
    int getStartsOffMessageThread() const noexcept { return startsOffMessageThread.load(); }

    // The place in the bar, 0 .. 1, from a host position: 0 at a tempo of 0; the numerator (2 .. 20) counts
    // the beats, 2 without a time signature; values that are not finite count as not given.
    static float measurePhase(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

private:
    bool analyseFrame(int index);
    // refreshFrames' work, under the source's callback lock.
    void sizeFrames();

    juce::SharedResourcePointer<MySharedData> sharedData;
    FFTProcessor* source;
    juce::OwnedArray<FFT_Frame, juce::CriticalSection> frames;
    const float frameSpacing = 1.0f / (float) numFrames;
    std::atomic<float> frameSize { 1024.0f };
    std::atomic<bool> needsRefresh { false };
    MelFilterBank melBank; // worker: the mel weights of the frames' size and rate
    FFTCore mfccEngine { mfccSize, true };
    juce::Array<float> mfccWork;
    juce::Array<std::complex<float>> mfccWorkSpectrum;
    std::atomic<int> nextFrame { 0 };

    int ringLengthSeen = 0;         // worker: a ring of another length starts the bar again
    bool resetWhileStopped = false; // worker: the ring is cleared once per stop
    std::atomic<int> startsOffMessageThread { 0 };
    std::atomic<bool> started { false };

    JUCE_DECLARE_NON_COPYABLE(FFT_History)
};
