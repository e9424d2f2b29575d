#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "sampler/SkipFader.h"

#include <atomic>

// "Grain": the stutter's sibling that records its input over a measure and cuts grains from it the same
// way, but renders no grain audio (addGrains is empty). Its output is the dry signal scaled by the gate's
// gain, or, while the "Gate" option is on, the silent grain output in its place. The effect factory makes
// none; the class stands complete for the grain renderer to come.
//
// Threads: the recording, the grain and the gate's gain are guarded by one spin lock. The audio thread only
// tries it and, when another thread holds it (a rebuild or a measure-length change), records nothing in
// that block and keeps the gain where it was. Parameter changes take it on their own thread and rebuild at
// once. The recording follows the measure length through a timer on the message thread.
class GrainProcessor : public InternalPlugin, private juce::Timer
{
public:
    static constexpr int typeNumber = 53;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        grainLengthIndex,
        grainWindowIndex,
        grainPitchIndex,
        grainTempoIndex,
        grainPositionIndex,
        fadeLengthIndex
    };

    GrainProcessor();
    ~GrainProcessor() override;

    const juce::String getName() const override { return "Grain"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void parameterValueChanged(int index, float value) override;                                   // any thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    juce::Component* createNativeUI() override; // ui/effects/repeat/GrainUI.cpp
    juce::AudioProcessorEditor* createEditor() override;
    void loadScene(juce::ValueTree) override {}
    void saveScene(juce::ValueTree) override {}

    double getRelGrainLength() const;
    double getAbsGrainLength() const;
    double getWinLength() const;
    bool isTriggered() const;
    int getMeasureLength() const noexcept { return measureLength.load(); }
    int getWritePosition() const noexcept { return writePosition.load(); }
    int getGrainStart() const noexcept { return grainStart.load(); }
    int getGrainLengthInSamples() const noexcept { return grainLength.load(); }
    int getRebuildCount() const noexcept { return rebuilds.load(); }
    float getGrainReadPosition() const;
    // The mean of the two channels' RMS over a span of the recording, 0 for what lies outside it. Takes the
    // lock: for the editor's ticks, never the audio thread.
    float getRecordLevel(int start, int count) const;

    // The editor's options; a change of gateEnabled takes effect at the next block.
    std::atomic<bool> gateEnabled { false }, dynamicsEnabled { false };
    // Ramps the gate's gain towards a target (the editor's "Gate" button); any thread.
    void setGateTarget(float target);

    // Message thread: sizes the recording for the measure length the audio thread last met.
    void serviceMeasureRequest();

    // Internal operations, any thread (they take the lock).
    void startGrain(int position); // -1: the write position
    void rebuildGrain(bool fadeOld);
    void triggerGrainMove();

private:
    void timerCallback() override { serviceMeasureRequest(); }
    int currentMeasureLength();
    void resizeForMeasure(int length, bool clear); // lock held
    void startGrainLocked(int position);
    void rebuildGrainLocked(bool fadeOld);
    void recInput(const juce::AudioBuffer<float>& buffer, int n); // lock held
    void addGrains(int) {}

    double effectRate = 44100.0;
    int preparedBlock = 0;

    juce::SpinLock grainLock;
    juce::Array<float> rateArray;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> rate { 1.0f }, gateGain { 1.0f };
    juce::AudioBuffer<float> grainBuffer, recordBuffer, outputBuffer;
    SkipFader fader;
    float grainReadPosition = 0.0f;
    float heldGate = 1.0f; // the gate's gain at the end of the last block that had the lock

    std::atomic<int> measureLength { 0 }, requestedLength { 0 }, writePosition { 0 }, grainStart { 0 },
        grainLength { 0 }, rebuilds { 0 };

    JUCE_DECLARE_NON_COPYABLE(GrainProcessor)
};
