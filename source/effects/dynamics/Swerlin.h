#pragma once

#include "dsp/filters/CreativeFilter.h"
#include "effects/analysis/AnalyserFeed.h"
#include "effects/analysis/FFTProcessor.h"
#include "framework/plugin/InternalPlugin.h"

#include <atomic>
#include <optional>

class FilterGraph;

// "Swerlin": one CreativeFilter whose character and response type the user picks, four filter slots whose
// names, ranges and defaults follow the character, an LFO of its own in modulation slot 0 and a stereo
// "Sidechain" for the audio-rate sources. Every processed block also reaches the embedded analyser.
//
// Other effects embed it by value and re-expose its parameters by array index under their host names, so
// the array order, the count of 11 and the names given at creation are part of its interface.
//
// Threads: the audio thread reads the slot values once per block and touches only the filter's targets and
// atomics. Character and type changes, the slot descriptions and the response curve run on the message
// thread (scenes on the load/save thread); a character reaches the audio thread only through the filter's
// own hand-over.
class SwerlinProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 2;
    static constexpr int defaultTopology = LinearSVFType;
    static constexpr int maxCurvePoints = 500;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        freqIndex,
        resIndex,
        driveIndex,
        slopeIndex,
        modeIndex,
        lfoFreqIndex,
        lfoAmpIndex,
        lfoWarpIndex,
        lfoPhaseIndex,
        numParams
    };
    static constexpr int firstFilterSlot = freqIndex;

    SwerlinProcessor();
    ~SwerlinProcessor() override;

    //==== Host and framework callbacks ================================================================
    const juce::String getName() const override { return "Swerlin"; }
    void releaseResources() override {}
    void reset() override;
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void prepareToPlay_internal(double newSampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void parameterValueChanged(int index, float newValue) override;                                // any thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    // The panel and the editor window, defined beside the views.
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;
    // A response graph of this effect, for this effect's editor and for those of the effects embedding it;
    // defined beside the views. The caller owns it.
    FilterGraph* createFilterGraph();
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

    //==== Filter control (message thread) =============================================================
    void setTopology(int topology);
    void setFilterType(int filterType);
    // Re-describe the four filter slots from the character in force, or from the given one.
    void refreshFilterParams();
    void refreshFilterParams(int topology);
    void setLFOEnabled(bool on);
    AutoMod* getLFOAutomator() const;
    void setCreativeFilterDrive(float drive) { filter.setDrive(drive); }
    void setFilterOrder(float order) { filter.setOrder(order); }

    //==== Response curve (message thread) =============================================================
    // Attenuation in dB at numPoints mel-spaced frequencies (at most 500) into filter.responseCurveDb.
    void refreshResponseCurve(int numPoints);
    juce::Path getFreqResponse();

    // Stored numbers that are no character or no named type load as these (a damaged or foreign scene).
    static int sanitiseTopology(const juce::var& stored);
    static int sanitiseFilterType(const juce::var& stored);

private:
    // Construction only: the analyser built among the members attaches to this effect as its master.
    std::optional<MasterPluginScope> masterScope;
    SimpleLimiter limiter;
    float lastCutoff = -1.0f, lastResonance = -1.0f, lastOrder = -1.0f;
    double sampleRate = 44100.0;

public:
    CreativeFilter filter;
    FFTProcessor analyser;

private:
    MidiParam& addAliasNamed(const juce::String& creationName, MidiParam& target);
    void installLfo();
    void startTopologySwap(int topology);
    void handOverTopology(int topology);
    void describeSlots(int topology, int filterType, bool mayReset);
    void pushSlotValues();

    // Parameter changes made on other threads, picked up on the message thread.
    struct ChangePoll : juce::Timer
    {
        static constexpr int intervalMs = 30;
        explicit ChangePoll(SwerlinProcessor& p) : owner(p) {}
        void timerCallback() override;
        SwerlinProcessor& owner;
        std::atomic<bool> pending { false };
    };

    juce::Path responsePath;
    AnalyserFeed analyserFeed;
    int preparedBlockSize = 0;
    ChangePoll audioThreadChanges { *this };

    JUCE_DECLARE_NON_COPYABLE(SwerlinProcessor)
};
