#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "framework/util/LockFreeQueue.h"
#include "modulation/sources/ADSRMod.h"

#include <array>
#include <atomic>

// "Envelope Follower": measures each block's input level against "Threshold" and opens or releases an ADSR
// envelope accordingly; the envelope's value after the block is kept for display, and while the host plays
// the level in dB and the envelope go to the two display queues, one pair per displayDecimation samples.
// The audio passes unchanged. calculateEnvelope and restoreDynamics apply a per-sample follower to a block and restore the
// loudness it took; nothing calls them yet.
//
// Threads: the audio thread runs the block (and the two block operations). The one-pole coefficients and the
// display decimation follow "Attack" and "Release" on the thread that changes them, as relaxed atomics the
// audio thread reads once per call.
class EnvGraph;

class EnvFollowerProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 1;

    enum ParamIndex
    {
        modeIndex = 0,
        thresholdIndex,
        attackIndex,
        decayIndex,
        sustainIndex,
        releaseIndex,
        attackSlopeIndex,
        releaseSlopeIndex,
        numParams
    };

    EnvFollowerProcessor();
    ~EnvFollowerProcessor() override;

    //==== Host and framework callbacks ================================================================
    const juce::String getName() const override { return "Envelope Follower"; }
    void releaseResources() override {}
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void parameterValueChanged(int index, float newValue) override;                                // any thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    // The panel, and a history graph of this effect without a bound parameter (the caller owns it); both
    // defined beside the views.
    juce::Component* createNativeUI() override;
    EnvGraph* getGraph();
    void loadScene(juce::ValueTree) override {}
    void saveScene(juce::ValueTree) override {}

    //==== Block operations (audio thread; nothing calls them yet) ====================================
    // The per-sample follower of every channel into channelEnvelope, from the last block's envelope values.
    void calculateEnvelope(juce::AudioBuffer<float>& buffer);
    // Channels 0 and 1 times their envelopes, then a gain ramp that gives back the input's level.
    void restoreDynamics(juce::AudioBuffer<float>& buffer);

    //==== Read by tests and the editor ===============================================================
    ADSRMod& getEnvelope() noexcept { return envelope; }
    float getEnvelopeValue(int channel) const noexcept { return envelopeValue[(size_t) (channel & 1)]; }
    float getPreviousEnvelope(int channel) const noexcept { return previousEnvelope[(size_t) (channel & 1)]; }
    float getInputLevel(int channel) const noexcept { return inputLevel[(size_t) (channel & 1)]; }
    float getAttackCoefficient() const noexcept { return attackCoefficient.load(std::memory_order_relaxed); }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient.load(std::memory_order_relaxed); }
    int getDisplayDecimation() const noexcept { return displayDecimation.load(std::memory_order_relaxed); }
    float getMakeupGain() const noexcept { return makeupGain; }
    const juce::Array<float>& getChannelEnvelope(int channel) const noexcept
    {
        return channelEnvelope[(size_t) (channel & 1)];
    }

    // The display feeds: the block's input level in dB and the envelope value, decimated. A reader holds a
    // reference while it reads; writers and readers skip a queue that is absent.
    LockFreeQueue::Ptr levelQueue, envelopeQueue;

private:
    MidiParam& addAliasNamed(const juce::String& creationName, const juce::String& shownAs, MidiParam& target);
    void measureLevels(const juce::AudioBuffer<float>& buffer) noexcept;
    bool isHostPlaying() noexcept;
    void publish(int numSamples, float levelDb, float envelopeNow) noexcept;

    std::array<float, 2> envelopeValue {}, previousEnvelope {};
    std::array<juce::Array<float>, 2> channelEnvelope;
    std::atomic<float> attackCoefficient { 0.774f }, releaseCoefficient { 0.999f };
    float makeupGain = 0.0f;
    int displayCounter = 0;
    std::atomic<int> displayDecimation { 50 };
    ADSRMod envelope;
    std::array<float, 2> inputLevel {};

    JUCE_DECLARE_NON_COPYABLE(EnvFollowerProcessor)
};
