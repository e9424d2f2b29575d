#pragma once

#include "effects/analysis/FFTProcessor.h"
#include "effects/analysis/FFT_History.h"
#include "framework/plugin/InternalPlugin.h"

#include <atomic>

// "AudioVisual": passes its audio through untouched and analyses it for its views: a spectrum, and one bar
// of frames that the history cuts from the analyser's measure ring. Stores no state of its own.
//
// Threads: the audio thread runs the analyser on a copy of the block and, while the history's worker has
// never run, asks the message thread to start it; it never starts a thread itself.
class AudioVisualAP : public InternalPlugin
{
public:
    static constexpr int typeNumber = 21;

    AudioVisualAP();
    ~AudioVisualAP() override;

    const juce::String getName() const override { return "AudioVisual"; }
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void reset() override {}
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    // An open editor refreshes on the change message; no analysis setting is stored.
    void loadScene(juce::ValueTree) override { sendChangeMessage(); }
    void saveScene(juce::ValueTree) override {}
    // The analyser's editor arrives later.
    juce::Component* createNativeUI() override { return nullptr; }
    void handleAsyncUpdate() override;

    FFTProcessor& getAnalyser() noexcept { return analyser; }
    FFT_History& getHistory() noexcept { return history; }

private:
    FFTProcessor analyser;
    FFT_History history { &analyser };
    juce::AudioBuffer<float> analyserBlock; // the analyser's pipeline (its fades) runs on a copy
    juce::MidiBuffer analyserMidi;
    std::atomic<bool> startRequested { false };

    JUCE_DECLARE_NON_COPYABLE(AudioVisualAP)
};
