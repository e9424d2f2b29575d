#include "effects/analysis/FFT_History.h"

FFT_History::FFT_History(FFTProcessor* sourceToRead) : juce::Thread("Frame Allocator"), source(sourceToRead)
{
    mfccWork.resize(2 * mfccSize);
    mfccWorkSpectrum.resize(mfccSize);
    if (source != nullptr)
    {
        frameSize = (float) source->fftSize.load();
        refreshFrames();
        source->addChangeListener(this);
    }
}

FFT_History::~FFT_History()
{
    stopWorker();
    if (source != nullptr)
        source->removeChangeListener(this);
    frames.clear();
}

//==== Worker =========================================================================================
void FFT_History::run()
{
    while (! threadShouldExit())
    {
        // The audio thread only notes a new bar length; the ring of that length is built here.
        source->serviceRingRequest();
        if (needsRefresh.load())
            refreshFrames();
        if (! threadShouldExit() && ! needsRefresh.load())
            process_frames();
        wait(waitMs);
    }
}

void FFT_History::refreshFrames()
{
    if (source == nullptr)
        return;
    // The source's preparation holds this lock: no resolution change lands while the frames are sized. It
    // is tried, never waited for, so that a stop asked by whoever holds it meanwhile is still met.
    for (;;)
    {
        const juce::ScopedTryLock sourceLock(source->getCallbackLock());
        if (sourceLock.isLocked())
        {
            sizeFrames();
            return;
        }
        if (threadShouldExit())
            return;
        wait(waitMs);
    }
}

void FFT_History::sizeFrames()
{
    frames.ensureStorageAllocated(2 * numFrames);
    frameSize = (float) source->fftSize.load();
    const int size = (int) frameSize.load();
    for (int i = 0; i < numFrames; ++i)
    {
        if (threadShouldExit())
            return;
        if (i < frames.size())
        {
            const juce::ScopedLock frameLock(frames.getLock());
            auto* frame = frames.getUnchecked(i);
            if (frame->getResolution() != size || frame->melSpectrum.size() != numMelBands)
                frame->set_FFT_Res(size, numMelBands);
        }
        else
        {
            auto frame = std::make_unique<FFT_Frame>(size);
            frame->mfccOutliers.ensureStorageAllocated(mfccSize / 4);
            frames.add(frame.release());
        }
    }
    while (frames.size() > numFrames)
        frames.removeLast();
    needsRefresh = false;
}

void FFT_History::resetFFT()
{
    nextFrame = 0;
    if (source != nullptr)
        source->resetSTFT();
}

//==== Message thread =================================================================================
void FFT_History::changeListenerCallback(juce::ChangeBroadcaster*)
{
    stopWorker();
    frameSize = (float) source->fftSize.load();
    needsRefresh = true;
    // Before the source's first preparation there is nothing to follow yet: startWorker waits for a rate.
    startWorker();
}

void FFT_History::startWorker()
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        ++startsOffMessageThread;
    if (source == nullptr || ! (source->getSampleRate() > 0.0) || isThreadRunning())
        return;
    if (startThread())
        started = true;
}

void FFT_History::stopWorker()
{
    signalThreadShouldExit();
    notify();
    // Met within one frame's analysis: every wait of the loop checks the stop and the one lock it shares
    // with other threads is only tried. Past the limit something is wrong, but the worker uses this object
    // and is never killed, so the wait goes on.
    if (! waitForThreadToExit(stopLimitMs))
    {
        DBG("FFT_History: the worker overran its stop limit");
        waitForThreadToExit(-1);
    }
}

//==== Readers ========================================================================================
FFT_History::ScopedFrameRead::ScopedFrameRead(FFT_History& history, int index)
    : lock(history.frames.getLock()),
      frame(index >= 0 && index < history.frames.size() ? history.frames.getUnchecked(index) : nullptr)
{}

int FFT_History::getNumFrames() const
{
    const juce::ScopedLock frameLock(frames.getLock());
    return frames.size();
}
