#pragma once

#include "dsp/filters/FilterTopology.h"
#include "framework/util/RelaxedFlag.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CleanSVF;

// The switchable multimode stereo filter. It hides which topology runs, switches topologies while audio runs
// by fading old into new, smooths its four parameters with linear ramps, takes per-sample modulation for one
// block at a time and keeps a separate display instance that answers magnitude queries for response curves.
//
// Threads: the audio thread alone touches the ramps and the processing instances. Every setter only posts a
// target through an atomic, so it may be called from the audio thread before `process` or from the message
// thread. New topology instances are built on the message thread and handed over by atomic exchange; the
// instances the audio thread retires go back the same way and are freed on the message thread, so the audio
// thread neither allocates nor frees. The display instance answers the message thread's response queries; a
// state load or a preparation on another thread replaces it under `displayMutex`, never the audio thread.
class CreativeFilter
{
public:
    using ParamMeta = FilterTopology::ParamMeta;

    CreativeFilter();
    ~CreativeFilter();

    CreativeFilter(const CreativeFilter&) = delete;
    CreativeFilter& operator=(const CreativeFilter&) = delete;

    // Builds the class of a topology number (0 .. 18); any other number builds a CleanSVF.
    static std::unique_ptr<FilterTopology> createTopology(int type);

    //==============================================================================
    // Owner's prepare (audio stopped) and reset (audio stopped, or on the audio thread)
    void prepare(const juce::dsp::ProcessSpec& spec);
    void reset();

    //==============================================================================
    // Message thread
    void setTopology(int type);    // records the type to switch to; above 18 is ignored
    void prepareSwap(int type);    // builds and prepares the new instances; the owner then raises swapPending
    void switchTopology(int type); // setTopology, prepareSwap and the flag in one call
    ParamMeta getParamMeta(int index) const;
    static ParamMeta getParamMetaForType(int index, int topologyType, int filterType);
    juce::String getParamName(int index) const;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const;
    void updateDisplayFilters(float cutoff, float resonance, float drive, float order);
    int getTopologyInForce() const noexcept; // the pending type while a swap is pending, else the current type
    bool activeSupportsMorphTypes() const;

    //==============================================================================
    // Any thread: new targets, picked up by the audio thread at the start of its next block
    void setCutoff(float hz); // clamped to 20 .. 20000 Hz
    void setResonance(float value);
    void setDrive(float value);
    void setOrder(float value);
    void setFilterType(FilterType type);
    int getFilterType() const noexcept { return filterTypeTarget.load(std::memory_order_relaxed); }
    void setFadeTime(float seconds); // never below 1 ms; takes effect at the next swap
    void setTargetPitch(float) {}
    void jumpRampsToTargets();                               // the next block starts on the targets without a ramp
    int getRemainingRampSteps(int parameter) const noexcept; // 0 cutoff, 1 resonance, 2 drive, 3 order
    bool isSmoothing() const noexcept;
    float getTarget(int parameter) const noexcept;

    //==============================================================================
    // Audio thread
    void setAudioModBuffers(const float* cutoff, const float* resonance, const float* drive, const float* order,
                            int numSamples);
    void process(const juce::dsp::ProcessContextReplacing<float>& context);
    void processMono(float* samples, int numSamples);
    // One stereo block through filters in series, as process on each in turn would give it. Neighbours
    // whose parameters stand still and that run one clean state-variable section share one loop.
    static void processSeries(CreativeFilter* const* filters, int count, float* l, float* r, int numSamples);
    void updateAllParameters();

    bool isFading() const noexcept { return fadeFrame < fadeFrames; }
    float getFadePosition() const noexcept;
    int getFadeLengthFrames() const noexcept { return fadeFrames; }
    int getCurrentType() const noexcept { return currentType.load(std::memory_order_relaxed); }
    int getPreviousType() const noexcept { return previousType; }

    //==============================================================================
    // Fields the owners read and write directly
    std::atomic<bool> swapPending { false };
    std::atomic<int> pendingType { LinearSVFType };
    std::atomic<bool> responseDirty { true };
    std::vector<float> responseCurveDb; // the curve's look (path, band colour) is the view's: FilterResponseDisplay

    // Band fields of the parametric equaliser
    struct ResponsePeak
    {
        int32_t index = 0;
        float minMagnitude = 0.0f, maxMagnitude = 0.0f, minFrequency = 0.0f, maxFrequency = 0.0f;
    };
    // Written by the editor, read by the audio thread once per block.
    RelaxedFlag set { false }, enabled { false }, use_L { true }, use_R { true };
    juce::Array<double> magnitudes;
    juce::Array<ResponsePeak> responsePeaks;
    RelaxedFlag needsResponseUpdate { true }; // raised by the audio thread while a band glides

private:
    struct TopologySet
    {
        int type = LinearSVFType;
        std::unique_ptr<FilterTopology> left, right;
        TopologySet* next = nullptr;
    };
    struct Params
    {
        float cutoff, resonance, drive, order;
    };
    struct Ramp : juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>
    {
        int getRemainingSteps() const noexcept { return countdown; }
    };
    static constexpr int monoWorkLength = 4096;

    // Message thread
    std::unique_ptr<FilterTopology> buildPrepared(int type, float side) const;
    void freeRetiredSets();
    void refreshDisplay() const; // under displayMutex
    void installDisplay(int type, Params appliedParams, int filterTypeApplied);
    Params targets() const noexcept;

    // Audio thread
    void beginBlock();
    void pullTargets();
    void performTopologySwap(TopologySet& incoming);
    void processChannels(float* l, float* r, int numSamples);
    void runChannels(float* l, float* r, int numSamples); // between beginBlock and endBlock
    // The twins when this filter may join a series loop this block (no fade, ramp or modulation).
    bool seriesTwins(CleanSVF*& l, CleanSVF*& r) const noexcept;
    template <bool stereo>
    void runFilter(float* l, float* r, int start, int count);
    void fadeChunk(float* l, float* r, int count, float* oldL, float* oldR);
    void endBlock();
    void applyToInstances(const Params& p, bool full);
    Params currentValues() const noexcept;
    void retire(TopologySet* emptied);

    double sampleRate = 44100.0;
    std::atomic<int> currentType { LinearSVFType };
    int previousType = LinearSVFType;

    std::unique_ptr<FilterTopology> left, right, outgoingLeft, outgoingRight;
    std::atomic<TopologySet*> pendingSet { nullptr };
    std::atomic<TopologySet*> retiredSets { nullptr };

    mutable std::mutex displayMutex;
    mutable std::unique_ptr<FilterTopology> display;
    std::atomic<double> displaySampleRate { -1.0 };
    mutable Params displayParams { -1.0f, -1.0f, -1.0f, -1.0f };
    mutable int displayFilterType = -1;

    std::atomic<float> fadeTime { 0.01f };
    int fadeFrames = 0, fadeFrame = 0;
    juce::AudioBuffer<float> crossfadeBuffer { 2, 512 };
    std::vector<float> monoWork = std::vector<float>(monoWorkLength);

    std::atomic<int> filterTypeTarget { Peak };
    int appliedFilterType = Peak;

    std::atomic<float> cutoffTarget { 1000.0f }, resonanceTarget { 0.707f }, driveTarget { 1.0f }, orderTarget { 1.0f };
    std::atomic<bool> jumpRequested { false };
    Ramp cutoffSmoother, resonanceSmoother, driveSmoother, orderSmoother;
    std::atomic<int> remainingSteps[4] {};
    bool rampsMovingAtBlockStart = false;

    const float* modBuffers[4] {};
    int modBufferLength = 0;
    int modSamplesUsed = 0;
    Params lastApplied { 1000.0f, 0.707f, 1.0f, 1.0f };
};
