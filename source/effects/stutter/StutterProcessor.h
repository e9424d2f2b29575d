#pragma once

#include "effects/stutter/StutterMeasureBuffers.h"
#include "framework/plugin/InternalPlugin.h"
#include "sampler/LiveResampler.h"
#include "sampler/SkipFader.h"

#include <atomic>
#include <climits>

// "Stutter": records its input into a buffer one measure long at the play head's place in the measure, cuts
// a grain out of the recording and loops it at a playback rate, with faded edges and a crossfade whenever
// the grain is replaced. The dry path runs through the "thru" node, the loop through the "stutter" node, and
// both are summed. The grain's start comes from "Grain Position" (snapped to the window grid), from
// switching on in live mode, or from the editor; "Grain Move" walks it along the measure after each pass.
//
// Threads: the audio thread alone runs the grain and the recording. Parameter changes from any thread only
// post what the next block start applies. The buffers that follow the measure length are built on the
// message thread (preparation, and a timer that watches the length the audio thread asks for) and handed
// over by atomic exchange; the sets the audio thread lets go of are freed on the message thread. Until a
// set of the right length is in, the effect passes its dry path and the fader's pending tails.
class StutterProcessor : public InternalPlugin, private juce::Timer
{
public:
    static constexpr int typeNumber = 52;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        grainLengthIndex,
        grainWindowIndex,
        grainFreqIndex,
        grainMoveIndex,
        grainPositionIndex,
        fadeLengthIndex,
        thruIndex,
        stuttersIndex
    };

    // A measure longer than this (a bar of 20 beats at 18.75 bpm) is recorded as this many seconds.
    static constexpr double longestMeasureSeconds = 64.0;

    StutterProcessor();
    ~StutterProcessor() override;

    //==== Host and framework callbacks ================================================================
    const juce::String getName() const override { return "Stutter"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void parameterValueChanged(int index, float value) override;                                   // any thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    juce::Component* createNativeUI() override; // ui/effects/repeat/StutterUI.cpp
    juce::AudioProcessorEditor* createEditor() override;
    void loadScene(juce::ValueTree scene) override; // load/save thread
    void saveScene(juce::ValueTree) override {}

    //==== Queries (any thread; display values) ========================================================
    double getRelGrainLength() const; // grain length in samples of recorded time
    double getAbsGrainLength() const; // samples of recorded material one pass consumes
    double getWinLength() const;      // window length in samples, at least 1
    bool isTriggered() const;         // parameter 0 is on
    int getMeasureLength() const noexcept { return measureLength.load(); }
    int getWritePosition() const noexcept { return writePosition.load(); }
    int getGrainStart() const noexcept { return grainStart.load(); }
    float getGrainReadPosition() const noexcept { return grainReadPosition.load(); }
    int getGrainLengthInSamples() const noexcept { return grainLength.load(); }
    float getDynamicsTarget() const noexcept { return dynamicsTarget.load(); }
    float getRateTarget() const noexcept { return rateTarget.load(); }
    // The sample count of the recording in use, 0 until a set of buffers is in.
    int getRecordLength() const noexcept { return recordLength.load(); }
    // A set of buffers the message thread built waits for the next block to take it.
    bool hasBuffersWaiting() const noexcept { return pendingBuffers.load() != nullptr; }
    // Rebuilds of the grain so far (audio thread writes).
    int getRebuildCount() const noexcept { return rebuilds.load(); }

    AudioNode thruNode { "thru" }, stutterNode { "stutter" };
    std::atomic<bool> gateEnabled { false }, dynamicsEnabled { false };
    // The "Gate" option's gain ramps back to 1 from the next block on (the editor's "Gate" button).
    void openGate() noexcept { pendingGateRelease.store(true); }
    float getGateTarget() const noexcept { return gateTarget.load(std::memory_order_relaxed); }

    // The mean of the two channels' RMS over a span of the recording the audio thread uses, 0 for what lies
    // outside it. Message thread only: the sets it reads are freed there, never while it reads.
    float getRecordLevel(int start, int count) const;

    //==== Message thread ==============================================================================
    // Builds the buffers for the measure length the audio thread last asked for and frees the sets it let
    // go of; the timer calls it, and a test may.
    void serviceMeasureRequest();

    //==== Audio thread: internal operations ===========================================================
    void startGrain(int position); // -1: the write position
    void rebuildGrain(bool fadeOld);
    void triggerGrainMove();

private:
    static constexpr int noPendingStart = INT_MIN;
    static constexpr int writePositionStart = -1;

    void timerCallback() override { serviceMeasureRequest(); }
    int currentMeasureLength();
    int clampMeasure(int length) const noexcept;
    void publishBuffers(int length);
    void takeBuffers();
    void retire(StutterMeasureBuffers* set) noexcept;
    void freeRetired();
    int wantedGrainLength(float rate) const;

    void processChunk(juce::AudioBuffer<float>& buffer);
    void applyPostedChanges();
    void record(const juce::AudioBuffer<float>& buffer, int n, int measure);
    void hold(int n, int measure);
    void loop(juce::AudioBuffer<float>& out, int n);
    void applyDynamics(juce::AudioBuffer<float>& out, float inputLevel, int n);
    float lastRate() const noexcept;

    double effectRate = 44100.0;
    int preparedBlock = 0;
    int gatherRoom = 0; // the samples loopInput has room for

    // Buffers (see the class note).
    StutterMeasureBuffers* buffers = nullptr;                     // the audio thread's set
    std::atomic<StutterMeasureBuffers*> shownBuffers { nullptr }; // the same, for the editor's reads
    std::atomic<StutterMeasureBuffers*> pendingBuffers { nullptr };
    std::atomic<StutterMeasureBuffers*> retiredBuffers { nullptr };
    std::atomic<int> requestedLength { 0 };
    bool buffersReady = false;
    bool wasTriggered = false;
    float readPosition = 0.0f; // the audio thread's grainReadPosition

    LiveResampler resampler;
    SkipFader fader;
    juce::Array<float> rateArray;
    int ratesInBlock = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> rate { 1.0f }, gateGain { 1.0f },
        dynamicsGain { 1.0f };
    juce::AudioBuffer<float> loopInput, stutterBuffer;

    // Audio-thread state, mirrored for displays.
    std::atomic<int> measureLength { 0 }, recordLength { 0 }, writePosition { 0 }, grainStart { 0 }, grainLength { 0 };
    std::atomic<float> grainReadPosition { 0.0f }, dynamicsTarget { 1.0f }, rateTarget { 1.0f }, gateTarget { 1.0f };
    std::atomic<int> rebuilds { 0 };

    // Posted by parameter changes, applied at the next block start.
    std::atomic<int> pendingStart { noPendingStart };
    std::atomic<bool> pendingReadReset { false }, pendingGateRelease { false }, rebuildPending { false };

    JUCE_DECLARE_NON_COPYABLE(StutterProcessor)
};
