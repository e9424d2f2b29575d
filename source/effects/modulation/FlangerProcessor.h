#pragma once

#include "effects/modulation/WaveGenProcessor.h"

// "Flanger": a short modulated delay with feedback, read by four-point Catmull-Rom interpolation between
// 1.5 ms and 1.5 ms plus Depth behind the write position, the delayed signal's width set by Spread and the
// result mixed half and half with the input. The wet signal, one sample in ten, feeds display queues 0 and 1.
// The ring modulator re-exposes some of these parameters by index.
class FlangerProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        mixIndex = 0,
        depthIndex,
        feedbackIndex,
        freqIndex,
        warpIndex,
        tearIndex,
        toneIndex,
        spreadIndex
    };

    static constexpr int typeNumber = 8;
    static constexpr double baseDelayMs = 1.5;
    static constexpr int displayDecimation = 10;

    FlangerProcessor();
    ~FlangerProcessor() override;

    const juce::String getName() const override { return "Flanger"; }
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    void saveScene(juce::ValueTree tree) override { lfo.saveScene(tree); }
    void loadScene(juce::ValueTree tree) override;
    // The panel and the editor window, defined beside the views.
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;

    WaveGenProcessor& getLFO() noexcept { return lfo; }
    int getLineLength() const noexcept { return line.getNumSamples(); }
    double getWritePosition() const noexcept { return writePosition; }
    // The read position of the last sample of the last block, in the line's indices.
    double getLastReadPosition() const noexcept { return lastReadPosition; }
    int getQueuePhase() const noexcept { return queuePhase; }
    const juce::AudioBuffer<float>& getWet() const noexcept { return wet; }
    // Audio thread: forgets the line's audio without reallocating (an owner switching the flanger back on).
    void clearAudio() noexcept
    {
        line.clear();
        wet.clear();
    }

private:
    void pinLfoAmplitudeRange();
    void feedDisplay(int n) noexcept;

    WaveGenProcessor lfo;
    juce::MidiBuffer lfoMidi;
    // Two seconds at the prepared rate: the read stays within 21.5 ms of the write position, so no tempo
    // needs a longer line and the audio thread never grows it.
    juce::AudioBuffer<float> line { 2, 2048 };
    juce::AudioBuffer<float> wet { 2, 512 };
    LockFreeQueue::Ptr displayQueues[2];
    double writePosition = 0.0, previousDepth = 0.0, lastReadPosition = 0.0;
    int queuePhase = 0;

    JUCE_DECLARE_NON_COPYABLE(FlangerProcessor)
};
