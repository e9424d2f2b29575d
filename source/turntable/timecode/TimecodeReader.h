#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "turntable/timecode/SlidingMeanAndRms.h"
#include "framework/util/LockFreeQueue.h"

#include <array>
#include <atomic>

// Turns the stereo carrier of a timecoded control record into one relative speed per sample: 1.0 is the
// record at its nominal speed, negative is backwards, 0 stopped. Only the carrier's period (timed between
// upward crossings of the left channel) and the side of the right channel at those crossings are used;
// nothing else the record carries is read.
class TimecodeReader
{
public:
    // The format of a deck's vinyl input. The number is stored in settings and indexes the format list.
    enum VinylType : juce::int32
    {
        none = 0,
        msPinky = 1,
        traktor = 2,
        traktorMKII = 3,
        torq = 4,
        serato = 5,
        mixvibes = 6,
        mixvibesCDJ = 7
    };
    static constexpr int numVinylTypes = 8;

    // Signed nominal carrier in Hz: a negative carrier inverts the direction. 0 (idle) for none and unknown types.
    static float getCarrierFrequency(VinylType type) noexcept;
    // The display name of a format ("none", "ms pinky", ...); empty for unknown types.
    static juce::String getTypeName(VinylType type);

    // One decoded event of a block.
    struct FreqMeasurement
    {
        float sampleIndex = 0.0f; // within the block
        float speed = 0.0f;       // signed speed decided at that sample
        float rms = 0.0f;         // RMS of the left channel's running statistics there
    };

    // The debug queues, fed with one value each per event.
    enum DebugQueue
    {
        debugSpeed = 0, // the event's speed
        debugLevel = 1, // the left channel's RMS at the event
        debugGate = 2,  // the gate level the event was judged against
        numDebugQueues = 3
    };

    TimecodeReader();

    //==================================================================================================
    // Message thread (or the owner's lock): preparation, format and tuning.

    void prepareToPlay(double newSampleRate, int blockSize);
    void setType(VinylType type);
    void setEnabled(bool shouldBeEnabled);

    void setAvergingWindowSize(float ms);
    // Takes effect at the next sample decoded. Windows beyond 50 ms are held at 50 ms: the statistics are
    // grown for that while preparing, so that a change never allocates on the audio thread.
    void setRmsWindowSize(float ms);
    void setFilterSharpness(float newSharpness);
    void setThreshold(float newThreshold);
    void rebuildFilters();
    void rebuildControlFilter(float freq, float bw);
    // Back to the control filter that preparation sets: 10 Hz, Q 0.7071.
    void setDefaultControlFilter();

    VinylType getType() const noexcept { return vinylType; }
    float getCarrierFrequency() const noexcept { return carrierFreq; }
    bool isEnabled() const noexcept { return enabled.load(std::memory_order_relaxed); }
    int getSampleRate() const noexcept { return sampleRate; }
    int getAvgWindowSamples() const noexcept { return avgWindowSamples.load(std::memory_order_relaxed); }
    int getRmsWindowSamples() const noexcept { return rmsWindowSamples.load(std::memory_order_relaxed); }
    float getThreshold() const noexcept { return threshold.load(std::memory_order_relaxed); }
    float getSharpness() const noexcept { return sharpness; }
    float getControlFreq() const noexcept { return controlFreq; }

    // Drained by the timecode debug view, one reader each.
    LockFreeQueue* getDebugQueue(int index) const noexcept;

    //==================================================================================================
    // Audio thread.

    // Decodes channels[0] (left) and channels[1] (right), filtering them in place, and rebuilds the speed
    // array. Does nothing while unprepared, idle or disabled. A block longer than prepared is decoded in
    // chunks of the prepared size; only then does the speed array grow (once) to hold it.
    void processBlock(float* const* channels, int numSamples);

    // Feeds one stereo frame into the running statistics.
    void updateRMS(float* frame);

    // Turns the measurements of the block just decoded into the speed array of numSamples values.
    void buildFreqArray(int numSamples);

    // One speed per sample of the last decoded block; valid until the next one.
    const juce::Array<float>& getFreqArray() const noexcept { return freqArray; }
    // The events of the last decoded block (of its last chunk when it was longer than prepared).
    const juce::Array<FreqMeasurement>& getMeasurements() const noexcept { return measurements; }
    float getCurrentSpeed() const noexcept { return currentSpeed; }

    // Written by the owner on the audio thread before each block.
    float thresholdDb = -30.0f;   // signal gate in dB
    float inputGainDb = 0.0f;     // gain applied to both channels inside the decoder
    bool useBandPass = true;      // filter the inputs around the carrier before decoding
    bool useControlFilter = true; // low-pass the speed array

private:
    bool isDecoding() const noexcept;
    void decodeChunk(float* const* channels, int numSamples, int indexOffset);
    void scrubNonFinite(float* const* channels, int numSamples);
    void handleSampleWithoutCrossing(int index);
    void handleCrossing(int index, float l, float r, float gate);
    void addEvent(int index, float speed, float gate);
    void accumulateFrame(float l, float r, int window);
    int effectiveRmsWindow() const noexcept;
    void renderSpeed(float* destination, int numSamples, int indexOffset);
    void startRampTowards(float speed);
    void takeControlFilterUpdate() noexcept;
    void setControlFilter(double cutoff, double q);
    void setFreqArraySize(int numSamples);

    juce::Array<float> freqArray;
    juce::Array<FreqMeasurement> measurements;

    float rampValue = 0.0f;
    float rampTarget = 0.0f;
    juce::int32 rampSamplesLeft = 0;
    float rampStep = 0.0f;
    juce::int32 rampLength = 0;

    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    bool leftAboveMean = false;
    bool rightAboveMean = false;
    SlidingMeanAndRms leftStats { 1024 };
    SlidingMeanAndRms rightStats { 1024 };
    int preparedWindowCapacity = 1024; // the longest window the statistics' rings have been grown for

    std::atomic<juce::int32> avgWindowSamples { 1024 };
    std::atomic<juce::int32> rmsWindowSamples { 1024 };
    std::atomic<float> threshold { 0.01f };
    std::array<LockFreeQueue::Ptr, numDebugQueues> debugQueues;

    juce::int32 sampleRate = 0;
    int maxBlockSize = 0;
    float currentSpeed = 1.0f;
    float samplesSinceCrossing = 0.0f;
    bool crossingArmed = false;

    VinylType vinylType = none;
    float carrierFreq = 0.0f;

    // Band filters around the carrier: only timing matters here, so single precision is enough.
    juce::IIRFilter lowPassLeft, lowPassRight, highPassLeft, highPassRight;
    float sharpness = 0.5f;

    // The control filter's cut-off is a few hertz at up to 192 kHz, where single-precision coefficients
    // move its DC gain by several per cent: it runs in double. New coefficients come from the message
    // thread through `pendingControl`, taken at the start of a block when the lock is free.
    struct ControlSection
    {
        std::array<double, 5> coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 }; // b0 b1 b2 a1 a2, a0 = 1
        double s1 = 0.0, s2 = 0.0;                                      // transposed direct form II
        double lastOutput = 0.0;

        void reset() noexcept { s1 = s2 = lastOutput = 0.0; }
        void retune(const std::array<double, 5>& newCoefficients) noexcept;
        float process(float x) noexcept;
    };
    ControlSection controlFilter;
    juce::SpinLock controlLock;
    std::array<double, 5> pendingControl {};
    bool controlPending = false;
    float controlFreq = 10.0f;

    std::atomic<bool> enabled { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimecodeReader)
};
