#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// One minimum-phase band-limited step kernel (a "minBLEP"), stretched to a limiting frequency. The
// unstretched kernel is computed once per process and shared by every generator.
class MinBlepGenerator
{
public:
    struct BlepOffset
    {
        float offset = 0.0f, freqMultiple = 0.0f, level = 0.0f, slope = 0.0f;
    };

    MinBlepGenerator();

    void setLimitingFreq(float fractionOfNyquist); // clamped to 0.001..1
    void filterBlep();

    void setRatio(float newRatio) noexcept { ratio = newRatio; }
    void setZeroCrossings(int count) noexcept { zeroCrossings = count; }
    float getLimitingFreq() const noexcept { return limitingFreq; }
    const juce::AudioBuffer<float>& getKernel() const noexcept { return kernel; }

    static juce::Array<float> getMinBlepArray();
    static juce::Array<float> getMinBlepDerivArray();

    // Pending step requests, guarded by their own lock.
    void addBlep(BlepOffset request);
    void addBlepArray(const juce::Array<BlepOffset>& requests);
    juce::Array<BlepOffset> getNextBleps();
    void clear();
    bool isClear() const;

    static constexpr int maxPendingBleps = 10;

private:
    static const std::vector<float>& sharedKernel();
    static std::vector<float> buildBlep(int zeroCrossings, float ratio);

    float ratio = 8.0f;
    int zeroCrossings = 10;
    float limitingFreq = 0.5f;

    juce::CriticalSection pendingLock;
    juce::Array<BlepOffset> pending;
    juce::AudioBuffer<float> kernel;

    JUCE_DECLARE_NON_COPYABLE(MinBlepGenerator)
};
