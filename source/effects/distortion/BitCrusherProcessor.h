#pragma once

#include "effects/dynamics/Swerlin.h"
#include "effects/stereo/StereoizerProcessor.h"
#include "framework/plugin/InternalPlugin.h"

#include <vector>

// "BitCrusher": the input quantised towards zero to "Bits" and held for "Rate Redux" samples, plus
// Gaussian noise at "Noise" (following the crushed left channel's level while "Noise Mode" is on) that an
// embedded swept filter colours, then "Spread": mid/side scaling up to 100 %, the embedded widener above
// (its wet/dry stage by its "Mix"). Two display queues carry every tenth output sample to the goniometer.
//
// "Enabled" and "Mix" are exposed but not applied: stored scenes expect the effect to sound fully wet.
class BitCrusherProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        noiseIndex,
        bitsIndex,
        rateReduxIndex,
        noiseModeIndex,
        spreadIndex,
        firstFilterIndex,
        filterFreqIndex = firstFilterIndex + SwerlinProcessor::freqIndex,
        lfoFreqIndex = firstFilterIndex + SwerlinProcessor::modeIndex,
        lfoAmpIndex,
        lfoSkewIndex,
        lfoPhaseIndex,
        numParams = firstFilterIndex + SwerlinProcessor::numParams
    };

    static constexpr int typeNumber = 17;
    static constexpr int scopeSize = 1000;
    static constexpr int scopeDecimationFactor = 10;
    static constexpr float lfoDepth = 0.5f;

    BitCrusherProcessor();
    ~BitCrusherProcessor() override;

    const juce::String getName() const override { return "BitCrusher"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    bool isLoading() override;
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;
    void loadScene(juce::ValueTree scene) override; // load/save thread
    void saveScene(juce::ValueTree scene) override;

    SwerlinProcessor& getFilter() noexcept { return filter; }
    StereoizerProcessor& getStereoizer() noexcept { return stereoizer; }
    LockFreeQueue::Ptr getScopeQueue(int channel) const { return channel == 0 ? scopeQueueLeft : scopeQueueRight; }
    AutoMod::Ptr getLfo();
    // Seeds the noise and the widener's phase table (reproducible runs); the default seed is random.
    void setRandomSeed(juce::int64 seed);

private:
    void processPiece(juce::AudioBuffer<float>& buffer, int start, int n); // audio thread
    void crush(juce::AudioBuffer<float>& work, int n) noexcept;
    void makeNoise(const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& noise, int n) noexcept;
    void spread(juce::AudioBuffer<float>& work, int n);
    void feedScopes(const juce::AudioBuffer<float>& work, int n) noexcept;
    void linkLfoToCutoff();

    juce::AudioBuffer<float> noiseBuffer { 2, 512 };
    SwerlinProcessor filter;
    StereoizerProcessor stereoizer;
    std::vector<float> noiseScratch;
    LockFreeQueue::Ptr scopeQueueLeft, scopeQueueRight;
    int scopeDecimation = 0;
    juce::AudioBuffer<float> workBuffer { 2, 512 };
    // The block before the widener, for the one-block crossfade when Spread passes 100 %.
    juce::AudioBuffer<float> fadeBuffer { 2, 512 };
    juce::MidiBuffer sectionMidi;
    juce::Random random;
    bool widenerWasRunning = false;

    JUCE_DECLARE_NON_COPYABLE(BitCrusherProcessor)
};
