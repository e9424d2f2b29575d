#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

// Sample-by-sample peak limiter without look-ahead: one gain shared by all channels follows the held peak
// level down to the threshold over the attack length and back up over the release length. Lengths are in
// samples; owners derive them from their sample rate.
class SimpleLimiter : public juce::ChangeBroadcaster
{
public:
    ~SimpleLimiter() override = default;

    // Message thread or preparation. Each setting is a single atomic value, so process() sees either the old
    // or the new value; a ramp in progress keeps its length until the next change of direction.
    void setThreshold(float dB) { threshold = dB; }
    void setAttack(float samples);
    void setRelease(float samples) { release = samples; }
    void setHold(float samples) { holdLength = static_cast<int>(samples); }
    void setEnabled(bool shouldBeEnabled) { enabled = shouldBeEnabled; }

    float getThreshold() const { return threshold; }
    float getAttack() const { return attack; }
    float getRelease() const { return release; }
    int getHold() const { return holdLength; }
    bool isEnabled() const { return enabled; }

    // Reads and writes "useLimiter", "limThreshold", "limAtt" and "limRel" as properties of the tree itself.
    void loadScene(juce::ValueTree tree);
    void saveScene(juce::ValueTree tree) const;

    // Audio thread: limits the buffer in place; no allocation.
    void process(juce::AudioBuffer<float>& buffer);

    // The gain applied to the last processed sample; any thread (editors draw it while the audio runs).
    float getCurrentGain() const { return publishedGain.load(std::memory_order_relaxed); }

private:
    float nextGain(float peak);
    void prepareRamp(int lengthInSamples, bool willFall);
    // The held peak as nextGain would follow it, for a block known to stay below the threshold.
    void followPeaksBelowThreshold(const float* const* channels, int numChannels, int numSamples) noexcept;
    bool staysAtUnity(const float* const* channels, int numChannels, int numSamples) const noexcept;

    std::atomic<bool> enabled { true };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp { 0.0f };
    std::atomic<float> attack { 100.0f };
    std::atomic<float> release { 10000.0f };
    std::atomic<float> threshold { -6.0f };
    float gain = 1.0f;
    std::atomic<float> publishedGain { 1.0f }; // gain, once per processed block
    bool falling = true;
    float heldLevel = 0.0f;
    float heldPeak = 1.0f; // the peak whose level is heldLevel
    int holdCounter = 0;
    std::atomic<int> holdLength { 50 };

    // The last target gain and the held level and threshold it was computed for.
    float target = 1.0f;
    float targetLevel = 0.0f;
    float targetThreshold = 0.0f;
};
