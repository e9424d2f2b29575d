#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>

// Sliding-window mean, RMS and absolute peak of a sample stream over the last W samples.
// One thread adds samples; the getters may be called from any thread: they read values published after
// each addSample/addSamples and never the rings, which setWinSize may reallocate.
class RunningRMS
{
public:
    explicit RunningRMS(int window);

    // Restarts the statistics over a new window; grows the rings (allocates) when the window is larger than
    // any before, so call it while preparing, not per block.
    void setWinSize(int window);
    int getWinSize() const { return windowSize; }
    // The largest window setWinSize takes without growing the rings.
    int getCapacity() const { return ringLength() / 2; }

    void addSample(float x);
    void addSamples(const float* x, int n);

    // The per-sample path of a hot loop: updates the sums without publishing them. The owner reads them
    // through getMean()/getRMS() and calls publish() once the other threads should see them (once per block).
    void accumulate(float x);
    void publish();

    // Owner thread only: the statistics as they stand after the last sample, published or not. They equal
    // what getCurrentAverage()/getCurrentRMS() give after a publish.
    float getMean() const noexcept { return static_cast<float>(mean); }
    float getRMS() const noexcept { return static_cast<float>(computeRms()); }
    float getPeak() const noexcept
    {
        return peakIndex >= 0 && peakIndex < ringLength() ? std::abs(samples.getUnchecked(peakIndex)) : 0.0f;
    }

    float getCurrentRMS() const { return publishedRms.load(std::memory_order_relaxed); }
    float getCurrentAverage() const { return publishedMean.load(std::memory_order_relaxed); }
    float getCurrentPeak() const { return publishedPeak.load(std::memory_order_relaxed); }

    void update() {}

private:
    void push(float x);
    double computeRms() const noexcept;
    int wrap(int index) const { return index >= ringLength() ? index - ringLength() : index; }
    int ringLength() const { return samples.size(); }

    juce::Array<float> samples;
    juce::Array<double> squares;
    juce::Array<int> peakDeque; // sample-ring indices whose absolute values strictly decrease, front to back
    int dequeFront = 0;
    int dequeBack = 0;
    int writeIndex = 0;
    int windowSize = 0;
    double sumOfSquares = 0.0;
    int peakIndex = 0;
    double rms = 0.0;
    double mean = 0.0;

    std::atomic<float> publishedRms { 0.0f };
    std::atomic<float> publishedMean { 0.0f };
    std::atomic<float> publishedPeak { 0.0f };
};
