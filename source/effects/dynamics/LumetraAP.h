#pragma once

#include "effects/analysis/AnalyserFeed.h"
#include "effects/analysis/FFTProcessor.h"
#include "effects/dynamics/CrossoverStage.h"
#include "effects/dynamics/DetectorWindow.h"
#include "framework/nodes/RunningRMS.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/util/LockFreeQueue.h"
#include "modulation/curves/Curve.h"

#include <array>
#include <atomic>
#include <vector>

// "Lumetra": a dynamic processor whose static characteristic is a drawn transfer curve. Two Linkwitz-Riley
// crossovers split off a middle band; its level is measured, looked up on the curve (bank A, bank B or a
// blend) and the band is given the gain that brings it onto the curve; the low and high bands pass by
// unchanged (or are dropped with bandOnly). A make-up gain and the effect's own limiter follow.
//
// Threads: the audio thread never evaluates a curve nor takes its lock; it reads the two response tables,
// which are overwritten in place (their size never changes) when a curve is edited or loaded. Curve nodes are
// touched under each curve's lock on the message and load/save threads. The six queues carry display values
// from the audio thread to the editor.
class LumetraAP : public InternalPlugin
{
public:
    static constexpr int typeNumber = 19;
    static constexpr int responseTableSize = 1000;
    static constexpr float minLevelDb = -60.0f;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        preGainIndex,
        loCrossoverIndex,
        hiCrossoverIndex,
        morphIndex,
        driveIndex,
        attackIndex,
        releaseIndex,
        smoothIndex,
        postGainIndex,
        autoMakeupIndex,
        autoReleaseIndex,
        usePeakIndex
    };

    LumetraAP();
    ~LumetraAP() override;

    const juce::String getName() const override { return "Lumetra"; }
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void parameterValueChanged(int, float) override {}
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    // The panel, its editor window and the curve view are defined with the views (ui/effects/dynamics).
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;
    juce::Component* createGraph();

    //==== Curves and response (LumetraCurves.cpp) ====================================================
    // Message and load/save threads: takes the bank curve's lock.
    void rebuildResponseLUT(int bank);
    void loadCurveFromScene(int bank, juce::ValueTree& tree, const juce::String& suffix);
    void saveCurveToScene(int bank, juce::ValueTree& tree, const juce::String& suffix);
    // Any thread: the gain change in dB for a linear level at a morph position (0 bank A, 1 bank B).
    float getGainTargetFor(float level, float morph) const noexcept;
    float getValueAt(float t, int bank);
    // One table entry directly; an index outside the table changes nothing (the table never grows).
    void setGainResponse(int bank, int index, float outputDb);
    float getResponseEntry(int bank, int index) const noexcept;
    Curve& getCurve(int bank) noexcept { return curves[(size_t) juce::jlimit(0, 1, bank)]; }

    // Message thread: the morph position by the rule the audio thread follows once per block.
    float getMorphPosition();
    // The editor's bank switch: the preset property "bankB" and the audio thread's copy of it.
    void setFollowsBankB(bool bankB);

    //==== Detector ===================================================================================
    void calculateGainArray(juce::AudioBuffer<float>& band); // audio thread

    //==== Editor's view of the processor =============================================================
    LockFreeQueue::Ptr historyInQueue, historyOutQueue, levelDbQueue, historyGainQueue, curveInQueue, curveOutQueue;
    std::atomic<float> historyZoom { 600.0f };
    std::atomic<bool> bandOnly { false };

    SimpleLimiter& getOutputLimiter() noexcept { return limiter; }
    FFTProcessor& getAnalyser() noexcept { return analyser; }
    // 0..5 the split's stages, 6 the low band's phase match.
    const CrossoverStage& getCrossoverStage(int i) const noexcept
    {
        return i == 6 ? lowBandAllpass : crossoverStages[(size_t) juce::jlimit(0, 5, i)];
    }
    float getLoCrossover() const noexcept { return loCrossover.getCurrentValue(); }
    float getHiCrossover() const noexcept { return hiCrossover.getCurrentValue(); }
    float getEnvelope(int channel) const noexcept { return envelope[(size_t) channel]; }
    float getSmoothedGain(int channel) const noexcept { return (float) smoothedGain[(size_t) channel]; }
    const float* getGainArray(int channel) const noexcept { return gainArrays[(size_t) channel].data(); }
    float getPostGainTarget() const noexcept { return postGainRamp.getTargetValue(); }
    // The release time in ms that the last automatic release computed; 0 before any.
    float getAutoReleaseMs() const noexcept { return lastAutoReleaseMs; }
    int getDetectorWindow() const noexcept { return detectorRms[0].getWinSize(); }

    bool useMidSideMode = false;
    int midCompBy = 0, sideCompBy = 2;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    std::array<CrossoverStage*, 7> allStages() noexcept
    {
        auto& s = crossoverStages;
        return { &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &lowBandAllpass };
    }
    void buildDefaultCurve(int bank);
    void rebuildFilters();
    void updateStageCoefficients() noexcept;
    // The low and high crossovers' integrator gains for the ramps' current values, held apart and in range.
    std::pair<float, float> crossoverCoefficients() const noexcept;
    void setStageCoefficients(float gLo, float gHi) noexcept;
    void processChunk(juce::AudioBuffer<float>& block); // at most the prepared size
    // The linear gain the curves ask for at each level: 10^(getGainTargetFor / 20), 0 at -100 dB and below.
    void curveGains(const float* levels, float* gains, int n, float morph) const noexcept;
    void splitBands(int n, int channels) noexcept;
    void writeHistory(int n, const juce::AudioBuffer<float>& block) noexcept;
    void applyPostGain(juce::AudioBuffer<float>& block) noexcept;
    static void rampBuffer(juce::AudioBuffer<float>& b, int channels, int n, float start, float end) noexcept;
    float paramValue(int index) const noexcept;
    bool isHostPlaying() noexcept;
    void push(LockFreeQueue* queue, float value) noexcept;

    juce::AudioBuffer<float> outerBands;
    FFTProcessor analyser;
    Ramp loCrossover, hiCrossover;
    std::array<CrossoverStage, 6> crossoverStages;
    // The low band takes the high crossover's phase, so that low, middle and high add up flat.
    CrossoverStage lowBandAllpass;
    SimpleLimiter limiter;
    std::array<Curve, 2> curves;
    std::array<std::array<std::atomic<float>, responseTableSize>, 2> responseTables;
    int historyCounter = 0;
    RunningRMS historyInRms { 1 }, historyOutRms { 1 };
    int levelCounter = 0;
    std::array<DetectorWindow, 2> detectorRms;
    std::array<double, 2> smoothedGain {};
    std::array<std::vector<float>, 2> gainArrays;
    // Block scratch, sized at preparation: the crossovers' gains per sample while they move, and the
    // detector's envelope before the curve turns it into gains.
    std::vector<float> loCoefficients, hiCoefficients, envelopes;
    std::array<float, 2> envelope {};
    Ramp preGainRamp, driveRamp, postGainRamp;
    juce::AudioBuffer<float> inputCopy, bandBuffer;
    AnalyserFeed analyserFeed;
    std::array<float, 2> inputRms {};
    std::atomic<bool> followsBankB { false };
    float lastAutoReleaseMs = 0.0f;
    double releaseCoefficient = 0.0;
    int preparedBlockSize = 0;
    bool playing = false;

    JUCE_DECLARE_NON_COPYABLE(LumetraAP)
};
