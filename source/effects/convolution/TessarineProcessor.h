#pragma once

#include "effects/convolution/ConvolutionProcessor.h"
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/MultiBandEQ.h"
#include "framework/plugin/InternalPlugin.h"

// "Tessarine": a convolution reverb. The input is convolved with the preset's impulse response (its audio
// asset), delayed by a pre-delay ring of half a second, shaped by the four-band equaliser, pushed into
// the compressor and mixed with the dry input by its own "Mix"; "Out" scales the result here and once more
// in the output node, so the whole change in level is twice "Out".
//
// Threads: the block runs on the audio thread with the three members' signal paths in line; scenes load and
// save on the load/save thread; uploadAssets runs on the administrator's preset-scanning thread and waits
// for its request.
class TessarineProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 39;
    static constexpr double preDelaySeconds = 0.5;
    static inline const juce::String uploadPack { "Tessarine" };

    enum ParamIndex
    {
        mixIndex = 0,
        pushIndex,
        preDelayIndex,
        hiIndex,
        midHiIndex,
        midIndex,
        loIndex,
        outIndex,
        numParams
    };

    TessarineProcessor();
    ~TessarineProcessor() override;

    const juce::String getName() const override { return "Tessarine"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void uploadAssets(bool) override;
    juce::Component* createNativeUI() override; // ui/effects/convolution/TessarineUI.cpp
    juce::AudioProcessorEditor* createEditor() override;
    void loadScene(juce::ValueTree scene) override; // load/save thread
    void saveScene(juce::ValueTree scene) override;

    // Hands an existing file to the engine; the engine's result otherwise names why nothing was loaded.
    juce::Result loadImpulseFromFile(const juce::File& file);

    ConvolutionProcessor& getEngine() noexcept { return engine; }
    MultiBandEQProcessor& getEqualiser() noexcept { return equaliser; }
    CompressorProcessor& getCompressor() noexcept { return compressor; }
    int getPreDelayLength() const noexcept { return preDelayRing.getNumSamples(); }
    bool isFeedbackDetected() const noexcept { return feedbackDetected.load(); }
    // The editor's alert clears it; nothing in the effect sets it (tests raise it to show the alert).
    void clearFeedbackDetected() noexcept { feedbackDetected = false; }
    void raiseFeedbackDetected() noexcept { feedbackDetected = true; }

private:
    void runPreDelay(int numSamples) noexcept; // audio thread
    void runEqualiser(int numSamples) noexcept;
    bool isEqualiserFlat() noexcept;
    void mixInto(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    static bool isFinite(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void clearAfterBadBlock(juce::AudioBuffer<float>& buffer) noexcept;

    MultiBandEQProcessor equaliser;
    CompressorProcessor compressor;
    ConvolutionProcessor engine;
    juce::AudioBuffer<float> workBuffer { 2, 512 };
    std::atomic<bool> feedbackDetected { false };
    juce::AudioBuffer<float> preDelayRing { 2, 0 };
    int writePosition = 0;
    juce::MidiBuffer memberMidi;
    // The equaliser's four bands sum to an all-pass, not to the input: at flat settings its share fades
    // out (over eqFadeSeconds) and the signal passes it untouched, so a flat section neither delays nor
    // smears the response. It runs all the time, so its state is current when a band moves.
    static constexpr double eqFadeSeconds = 0.01;
    juce::AudioBuffer<float> preEqBuffer { 2, 512 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> eqShare;

    JUCE_DECLARE_NON_COPYABLE(TessarineProcessor)
};
