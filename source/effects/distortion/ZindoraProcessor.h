#pragma once

#include "effects/dynamics/Compressor.h"
#include "effects/eq/GraphicEQProcessor.h"
#include "framework/plugin/InternalPlugin.h"

#include <array>

// "Zindora": a 31-band graphic equaliser, then, when "Limit" is on, a two-stage saturator (y = tanh x /
// tanh 1, then 1.5 (y - y^3 / 3) held to -1 .. 1), then, when "Filter" is on, a fixed 8 kHz low-pass. The
// graphic equaliser's own "Enabled" switches its section.
//
// Kept as stored scenes expect it: the embedded compressor is set up, prepared and saved with the effect but
// no audio runs through it; "Enabled" and "Mix" are exposed but not applied, so a new Zindora, which starts
// with "Enabled" 0, processes all the same.
class ZindoraProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 41;
    static constexpr int numBands = 31;
    static constexpr double lowPassHz = 8000.0;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        limitIndex,
        qIndex,
        filterIndex,
        firstBandIndex,
        numParams = firstBandIndex + numBands
    };

    ZindoraProcessor();
    ~ZindoraProcessor() override;

    const juce::String getName() const override { return "Zindora"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    bool isLoading() override;
    juce::Component* createNativeUI() override; // ui/effects/distortion/ZindoraProcessorUI.cpp
    juce::AudioProcessorEditor* createEditor() override;
    void loadScene(juce::ValueTree scene) override; // load/save thread
    void saveScene(juce::ValueTree scene) override;

    // The "Limit" curve for one sample.
    static float limit(float x) noexcept;

    GraphicEQProcessor& getGraphicEQ() noexcept { return graphicEQ; }
    CompressorProcessor& getCompressor() noexcept { return compressor; }

private:
    void processPiece(juce::AudioBuffer<float>& buffer, int start, int n, int channels, bool limiting, bool filtering);

    GraphicEQProcessor graphicEQ { numBands };
    CompressorProcessor compressor;
    juce::AudioBuffer<float> workBuffer { 2, 512 };
    std::array<juce::IIRFilter, 2> lowPassFilters;
    juce::MidiBuffer sectionMidi;

    JUCE_DECLARE_NON_COPYABLE(ZindoraProcessor)
};
