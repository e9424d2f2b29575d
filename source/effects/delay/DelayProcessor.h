#pragma once

#include "effects/dynamics/Swerlin.h"
#include "framework/plugin/InternalPlugin.h"

#include <array>
#include <functional>

// "Delay": two delay lines (taps) side by side, each with its level, feedback, tempo-synced time, extra
// offset, pan and its own band-pass filter effect, whose cutoff an LFO of the delay sweeps. Each tap's
// output is summed to mono, panned and added to the dry signal. Repeats are fed back before the filter,
// so they stay unfiltered.
//
// Threads: the audio thread reads the parameters once per block; the filter names follow the tap filters'
// change messages on the message thread; scenes load on the load/save thread.
class DelayProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 4;
    static constexpr int numTaps = 2;
    static constexpr int paramsPerTap = 9;
    static constexpr double lineSeconds = 10.0;
    // More than this between two blocks (in real time) and both lines start empty.
    static constexpr double gapClearMs = 500.0;

    enum ParamIndex
    {
        enabledIndex = 0,
        wetIndex,
        dryIndex,
        firstTapIndex
    };
    // Offsets of a tap's parameters from tapParam(tap, 0).
    enum TapParam
    {
        gainOffset = 0,
        feedbackOffset,
        timeOffset,
        offsetOffset,
        panOffset,
        sweepOffset,
        resOffset,
        filterGainOffset,
        filterShapeOffset
    };
    static constexpr int tapParam(int tap, int offset) noexcept { return firstTapIndex + paramsPerTap * tap + offset; }

    // One tap: its line, the block it reads into and the filter the block then runs through.
    struct DelayLine
    {
        SwerlinProcessor filter;
        float previousFeedbackGain = 0.0f;
        double delayTime = 1000.0;
        double offset = 0.0;
        double previousDelayTime = 1000.0;
        juce::AudioBuffer<float> delayBuffer { 2, 10240 };
        juce::AudioBuffer<float> workBuffer { 2, 512 };
        juce::int64 writePosition = 0;
        double previousLeftGain = 0.0, previousRightGain = 0.0;

        DelayLine()
        {
            delayBuffer.clear();
            workBuffer.clear();
        }
        // Adds the first n samples of the work buffer into the line where this block's input went (the
        // write position before the block), less the offset, with the gain ramping from the last block's.
        // Called after the write position has moved on by n. Audio thread.
        void addFeedback(float gain, int n);

        JUCE_DECLARE_NON_COPYABLE(DelayLine)
    };

    // Milliseconds of a monotonic clock; the gap rule reads it once per block.
    using Clock = std::function<double()>;

    DelayProcessor();
    ~DelayProcessor() override;

    //==== Host and framework callbacks ================================================================
    const juce::String getName() const override { return "Delay"; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return lineSeconds; }
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    bool isLoading() override;
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;
    void loadScene(juce::ValueTree scene) override; // load/save thread
    void saveScene(juce::ValueTree scene) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    //==== Delay ======================================================================================
    // Each tap's time and offset in samples at the shared internal rate, from the shared play head's
    // tempo and measure. Audio thread.
    void recalculateDelayTimes();
    // Re-describes the tap's four filter parameters from the tap filter's character (message thread).
    void refreshPerTapFilterParams();
    // The same, once no load job of this object runs (message thread).
    void refreshPerTapFilterParamsOutsideALoad();

    DelayLine& getTap(int tap) noexcept { return *taps.getUnchecked(tap); }
    SwerlinProcessor& getTapFilter(int tap) noexcept { return getTap(tap).filter; }
    // The LFO that sweeps the tap's filter, or null.
    AutoMod::Ptr getSweepSource(int tap) const;

    // Set before processing (message thread); an empty clock restores the system's.
    void setClock(Clock newClock);

    // A length in milliseconds from a value and its units ("meas", "Hz", "sec", anything else: ms).
    static double toMilliseconds(double value, const juce::String& units, double bpm, int beatsPerMeasure);

private:
    void addTapParams(int tap);
    void processChunk(juce::AudioBuffer<float>& buffer, int start, int n, const juce::MidiBuffer& midi);
    void processTap(DelayLine& line, int tap, juce::AudioBuffer<float>& out, int start, int n, float wet,
                    const juce::MidiBuffer& midi);
    void applyGapRule();
    void copyMidiForTap(const juce::MidiBuffer& midi);

    juce::OwnedArray<DelayLine> taps;
    float previousDryGain = 0.0f;
    double lastBlockMs = 0.0;
    bool haveLastBlockTime = false;
    bool linesHoldAudio = false;
    Clock clock;
    juce::MidiBuffer tapMidi;
    // Last description applied to each tap's filter parameters, so that a change message that brings
    // nothing new touches no parameter (each touch would send another).
    std::array<std::array<FilterTopology::ParamMeta, 4>, numTaps> appliedMeta;

    JUCE_DECLARE_NON_COPYABLE(DelayProcessor)
};
