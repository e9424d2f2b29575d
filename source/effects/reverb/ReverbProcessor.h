#pragma once

#include "effects/dynamics/Swerlin.h"
#include "framework/plugin/InternalPlugin.h"

// "Reverb": a juce::Reverb run wet only, its output through an embedded swept filter (the filter's own
// wet/dry stage on, so its "Enabled" and "Mix" act on the reverberated signal alone), delayed by a
// pre-delay ring of half a second and added at half gain to the untouched input. The object's own wet/dry
// stage is on: "Mix" blends that sum with the dry copy, so the output is dry + Mix x 0.5 x reverb.
//
// The reverb is tuned for the rate it is prepared at, so a room sounds the same at every host rate.
// Its settings reach the audio thread through the parameters' atomic values and are handed to the engine
// at the start of a block, never from another thread while it runs.
class ReverbProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        mixIndex = 0,
        preDelayIndex,
        sizeIndex,
        dampingIndex,
        widthIndex,
        freezeIndex,
        firstFilterIndex,
        filterFreqIndex = firstFilterIndex + SwerlinProcessor::freqIndex,
        filterResIndex,
        lfoFreqIndex = firstFilterIndex + SwerlinProcessor::slopeIndex,
        lfoAmpIndex,
        lfoSkewIndex,
        lfoPhaseIndex,
        numParams = firstFilterIndex + SwerlinProcessor::numParams
    };

    static constexpr int typeNumber = 10;
    static constexpr double preDelaySeconds = 0.5;
    static constexpr float lfoDepth = 0.5f;

    ReverbProcessor();
    ~ReverbProcessor() override;

    const juce::String getName() const override { return "Reverb"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    bool isLoading() override;
    juce::Component* createNativeUI() override;
    void loadScene(juce::ValueTree scene) override; // load/save thread
    void saveScene(juce::ValueTree scene) override;

    SwerlinProcessor& getFilter() noexcept { return filter; }
    // The record the engine runs with since the last block start (or preparation).
    const juce::Reverb::Parameters& getAppliedSettings() const noexcept { return applied; }
    AutoMod::Ptr getLfo();
    int getPreDelayLength() const noexcept { return preDelayBuffer.getNumSamples(); }

private:
    juce::Reverb::Parameters settingsFromParameters() const noexcept;
    void applySettings(const juce::Reverb::Parameters& record) noexcept; // audio thread or preparation
    void runPreDelay(juce::AudioBuffer<float>& work, int n) noexcept;    // audio thread

    juce::Reverb reverb;
    juce::Reverb::Parameters applied;
    SwerlinProcessor filter;
    juce::AudioBuffer<float> workBuffer { 2, 512 };
    juce::AudioBuffer<float> preDelayBuffer { 2, 0 };
    juce::MidiBuffer filterMidi;
    int writePosition = 0;
    double engineRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE(ReverbProcessor)
};
