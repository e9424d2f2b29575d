#pragma once

#include "effects/analysis/AnalyserFeed.h"
#include "effects/analysis/FFTProcessor.h"
#include "effects/analysis/FFT_History.h"
#include "framework/plugin/InternalPlugin.h"

// "AudioVisual": passes its audio through untouched and analyses it for its views: a spectrum, and one bar
// of frames that the history cuts from the analyser's measure ring. Stores no state of its own.
//
// Threads: the audio thread runs the analyser on a copy of the block and never starts, asks for or waits
// on the history's worker (a post to the message thread may allocate): the preparation starts it on the
// message thread, or, when a host prepares elsewhere, has a message-thread timer start it.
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
    // The analyser's editor; defined beside it in the views.
    juce::Component* createNativeUI() override;

    FFTProcessor& getAnalyser() noexcept { return analyser; }
    FFT_History& getHistory() noexcept { return history; }

private:
    FFTProcessor analyser;
    FFT_History history { &analyser };
    AnalyserFeed analyserFeed;
    // Message thread: starts the worker for a preparation made on another thread, then stops.
    struct WorkerStarter : juce::Timer
    {
        explicit WorkerStarter(FFT_History& h) : history(h) {}
        void timerCallback() override;
        FFT_History& history;
    };
    WorkerStarter workerStarter { history };

    JUCE_DECLARE_NON_COPYABLE(AudioVisualAP)
};
