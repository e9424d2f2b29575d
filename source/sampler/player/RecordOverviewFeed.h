#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

class AudioClip;

// The waveform overview of a clip while the audio thread writes it. An overdub comes round to every sample
// once a lap, however short the loop and however late the message thread's timer, so no stretch of the
// buffer is ever safe for the message thread to read while the writer runs. The writer measures the bins
// it touched instead and hands their levels over a wait-free queue; the message thread stores them.
class RecordOverviewFeed
{
public:
    RecordOverviewFeed();

    // Message thread: the bin size of the clip's overview. The writer measures nothing until it is set.
    void setBinSize(float binSize) noexcept { binSizeInUse.store(binSize); }

    // Audio thread, inside the clip's read scope: count samples from start have been written, wrapping at
    // wrapLength. A full queue drops the bins: the overview is a display, never worth a wait.
    void measureWritten(const juce::AudioBuffer<float>& audio, int epoch, int start, int count,
                        int wrapLength) noexcept;

    // Message thread: stores what the writer measured, or throws it away.
    void deliverTo(AudioClip& clip);
    void discard() noexcept;

private:
    struct Bin
    {
        int epoch = 0, index = 0;
        float binSize = 0.0f, left = 0.0f, right = 0.0f;
    };

    void measureRange(const juce::AudioBuffer<float>& audio, int epoch, float binSize, int from, int to) noexcept;

    static constexpr int capacity = 4096;
    std::atomic<float> binSizeInUse { 0.0f };
    juce::AbstractFifo fifo { capacity };
    std::vector<Bin> bins;
};
