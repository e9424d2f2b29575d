#pragma once

#include "effects/distortion/HarmonicsShaper.h"
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/MultiBandEQ.h"
#include "framework/plugin/InternalPlugin.h"

#include <array>
#include <cmath>
#include <vector>

// "Grittel": "Drive" gain, the "Fatten" soft clip (1 + k) x / (1 + k |x|), four harmonics (orders 2 .. 5)
// weighted by "Dist B" .. "Dist E" and shaped through one shared oversampler, a 5 Hz high-pass, then an
// embedded four-band equaliser and compressor, then "Post Gain". A new overdrive is switched off and passes
// its input unchanged until "Enabled" is on. The equaliser's and the compressor's own "Enabled" switch their
// sections.
//
// The harmonics sum slightly late against the dry signal (the shapers' latency is not compensated), and
// "Mix" is exposed but blends nothing: stored scenes expect the effect fully wet. The scene keeps the
// compressor's node, but only the equaliser's is read back: the compressor keeps the settings made here, and
// its "Threshold" and "Ratio" come back through their aliases.
class OverdriveProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 18;
    static constexpr int numHarmonics = 4;
    static constexpr double smoothingSeconds = 0.005;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        driveIndex,
        fattenIndex,
        distBIndex,
        distCIndex,
        distDIndex,
        distEIndex,
        lowIndex,
        midIndex,
        midHiIndex,
        hiIndex,
        thresholdIndex,
        ratioIndex,
        postGainIndex,
        numParams
    };

    OverdriveProcessor();
    ~OverdriveProcessor() override;

    const juce::String getName() const override { return "Grittel"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    bool isLoading() override;
    juce::Component* createNativeUI() override; // ui/effects/distortion/OverdriveUI.cpp
    juce::AudioProcessorEditor* createEditor() override;
    void loadScene(juce::ValueTree scene) override; // load/save thread
    void saveScene(juce::ValueTree scene) override;

    // A level in dB as a factor: exactly 0 at or below -100 dB (and for a value that is no number).
    static float gainFactor(float db) noexcept;
    // The soft clip for an amount k = 12 x the skewed "Fatten" proportion.
    static float fatten(float x, float k) noexcept { return (1.0f + k) * x / (1.0f + k * std::abs(x)); }

    CompressorProcessor& getCompressor() noexcept { return compressor; }
    MultiBandEQProcessor& getEQ() noexcept { return eq; }
    const HarmonicsShaper& getHarmonicsShaper() const noexcept { return harmonicsShaper; }
    // The weight harmonic i has reached (audio thread; tests).
    float getHarmonicWeight(int harmonic) const noexcept { return distSmoothers[(size_t) harmonic].getCurrentValue(); }
    int getSmoothingSteps() const noexcept { return smoothingSteps; }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void processPiece(juce::AudioBuffer<float>& buffer, int start, int n, int channels); // audio thread
    void applyFatten(juce::AudioBuffer<float>& work, int n) noexcept;
    // The weighted harmonics of work into harmonics; false (and harmonics untouched) when none is active.
    bool addHarmonics(const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& harmonics, int n) noexcept;
    void recoverFromNonFinite(juce::AudioBuffer<float>& work, int n) noexcept;
    void reimposeDriveRange();

    HarmonicsShaper harmonicsShaper;
    std::array<Smoother, numHarmonics> distSmoothers;
    Smoother fattenSmoother;
    juce::AudioBuffer<float> harmonicBuffer { 2, 512 };
    juce::AudioBuffer<float> workBuffer { 2, 512 };
    CompressorProcessor compressor;
    MultiBandEQProcessor eq;
    std::array<juce::IIRFilter, 2> dcFilters;

    std::array<std::vector<float>, numHarmonics> weightRamps; // one block of each ramping harmonic's weights
    juce::MidiBuffer sectionMidi;
    int smoothingSteps = 0;

    JUCE_DECLARE_NON_COPYABLE(OverdriveProcessor)
};
