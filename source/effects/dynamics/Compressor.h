#pragma once

#include "effects/dynamics/DetectorWindow.h"
#include "effects/eq/BalvaneEQAP.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/util/LockFreeQueue.h"

#include <array>
#include <atomic>

class TransferCurve;

// "Compressor": compresses or expands, up or down, from a detector on the main input or on the stereo
// "Sidechain" bus, optionally through its own parametric equaliser and optionally in mid/side; a lookahead
// delays the audio against the detector. Other effects embed it as a member and reach it only through its
// parameter indices, its base preparation, its signal path (processBlock_internal, inside the owner's own
// pipeline) and setPlayHead, so the parameter order below is an interface.
//
// Threads: the audio thread runs the block and is the only writer of the seven queues; the editor writes
// the routing fields below (relaxed atomics) on the message thread; scenes load and save where the
// framework runs them. getGainTargetFor keeps no state and may run on any thread.
class CompressorProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 40;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        preGainIndex,
        thresholdIndex,
        ratioIndex,
        attackIndex,
        releaseIndex,
        kneeIndex,
        lookaheadIndex,
        postGainIndex,
        autoMakeupIndex,
        sidechainIndex,
        midSideModeIndex,
        stereoLinkIndex,
        autoReleaseIndex,
        usePeakIndex,
        softClipIndex,
        saturationIndex,
        tanhSaturationIndex,
        enableEqIndex,
        numParams
    };

    // Stored as an int in scenes; a value outside 0..3 leaves the signal untouched.
    enum CompressorMode : int
    {
        CompressDown = 0, // attenuates above the threshold
        CompressUp = 1,   // boosts below it
        ExpandDown = 2,   // attenuates below it
        ExpandUp = 3      // boosts above it
    };

    CompressorProcessor();
    ~CompressorProcessor() override;

    const juce::String getName() const override { return "Compressor"; }
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    // Any thread, the audio thread among them (automation): the latency and one change message.
    void parameterValueChanged(int index, float newValue) override;
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    // The panel and the editor window around it, defined beside the views.
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;
    // A transfer-curve view of this compressor for the editors of this effect and of those embedding it;
    // defined beside the views. The caller owns it.
    TransferCurve* createGraph();

    void setMode(CompressorMode mode) noexcept { compressorMode.store(mode, std::memory_order_relaxed); }

    //==== Gain computer (CompressorGainComputer.cpp) =================================================
    // The static curve in dB for a level x in dB, in the current mode; knee is the half-width in dB and the
    // two levels are the knee's end points (kneeEnds). Positive values attenuate.
    float getGainTargetFast(float x, float threshold, float ratio, float knee, float kneeStartLevel,
                            float kneeEndLevel) const noexcept;
    // The same for a linear level, with the parameters as they stand (message thread: the curve views).
    float getGainTargetFor(float level) const noexcept;
    // Audio thread: one linear gain per sample for detector channels 0 and 1 into gainArrays.
    void calculateGainArray(juce::AudioBuffer<float>& detector);
    double getSaturationGain() const;

    // The hard curve of a mode, and the knee's end points (the levels the hard curve gives there).
    static float hardCurve(int mode, float x, float threshold, float ratio) noexcept;
    static std::pair<float, float> kneeEnds(int mode, float threshold, float ratio, float knee) noexcept;

    //==== Read by tests and the editors ==============================================================
    const float* getGainArray(int channel) const noexcept { return gainArrays[(size_t) (channel & 1)].data(); }
    float getDetectorEnvelope(int channel) const noexcept { return detectorEnvelope[(size_t) (channel & 1)]; }
    // The release time in ms the last block ended with (the automatic one when that is on).
    float getReleaseInUseMs() const noexcept { return releaseInUseMs; }
    int getLookaheadRingLength() const noexcept { return lookaheadBuffer.getNumSamples(); }
    // The values published per history step at the current rate: H = fs / historyRate.
    int getHistoryPeriod() const noexcept;
    float getHistoryRate() const noexcept; // historyRate held to the zoom's span
    // The delay "Lookahead" asks for at a rate, in samples; also the latency reported.
    int lookaheadSamples(double sampleRate) const noexcept;

private:
    juce::AudioBuffer<float> lookaheadBuffer;
    int lookaheadWritePos = 0;

public:
    BalvaneEQAP sidechainEQ;

private:
    int meterCounter = 0;

public:
    LockFreeQueue::Ptr historyInputQueue, historyOutputQueue;

private:
    DetectorWindow inputMeterRms, outputMeterRms;
    int publishCounter = 0;
    std::array<DetectorWindow, 2> detectorRms;

public:
    LockFreeQueue::Ptr detectorInputQueue, detectorOutputQueue, historyGainQueue, curveInputQueue, curveOutputQueue;

private:
    float inputLevelHold = 0.0f, outputLevelHold = 0.0f, gainHold = 0.0f;
    std::array<juce::Array<float>, 2> gainArrays;
    std::array<float, 2> detectorEnvelope {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> preGainSmoother, makeupSmoother;
    juce::AudioBuffer<float> dryBuffer, detectorBuffer, midSideBuffer;

public:
    // Written by the editor on the message thread, read by the audio thread once per block or sample.
    std::atomic<bool> audition { false };
    std::atomic<float> historyRate { 100.0f };
    std::atomic<float> shaperLevel { 0.0f }; // nothing in the signal path writes it
    std::atomic<CompressorMode> compressorMode { CompressDown };
    std::atomic<bool> useMidSideMode { false };
    // The detector channel whose gain the mid (or side) takes in mid/side mode: 0 mid, 1 side, else none.
    std::atomic<int> midCompBy { 0 }, sideCompBy { 2 };

private:
    std::array<float, 2> inputRms {};

    float paramValue(int index) const noexcept;
    void processChunk(juce::AudioBuffer<float>& block, juce::MidiBuffer& midi); // at most the prepared size
    void buildDetector(const juce::AudioBuffer<float>& block, int offset, int n) noexcept;
    void applyGains(juce::AudioBuffer<float>& block, int n, bool midSide) noexcept;
    void runMeters(const juce::AudioBuffer<float>& block, int n) noexcept;
    void applyMakeup(juce::AudioBuffer<float>& block, int offset, int n) noexcept;
    void publishDetectorSamples(const float* envelopes, const float* chunkLevels, const float* gains, int n) noexcept;
    bool isHostPlaying() noexcept;
    static void push(LockFreeQueue* queue, float value) noexcept;

    int preparedBlockSize = 0;
    // H and fs / historyRate for the block the detector works on, read once per block.
    int historyPeriod = 441;
    float historyDecay = 1.0f / 441.0f; // 1 / (fs / historyRate)
    float releaseInUseMs = 0.0f;
    bool playing = false;

    JUCE_DECLARE_NON_COPYABLE(CompressorProcessor)
};
