#pragma once

#include "effects/modulation/ModulatedDelayProcessor.h"

// "Vibrato": a modulated delay without dry signal. The input is written into a two-second line and read back
// at a delay that the embedded LFO swings between none and twice the set delay, which bends the pitch. The
// effect leaves the framework's wet/dry stage off, so its "Mix" alias changes nothing.
class VibratoProcessor : public ModulatedDelayProcessor
{
public:
    enum ParamIndex
    {
        mixIndex = 0,
        delayIndex,
        depthIndex,
        freqIndex,
        skewIndex
    };

    static constexpr int typeNumber = 38;

    VibratoProcessor();
    ~VibratoProcessor() override;

    const juce::String getName() const override { return "Vibrato"; }
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    void saveScene(juce::ValueTree tree) override { lfo.saveScene(tree); }
    void loadScene(juce::ValueTree tree) override;
    // The panel and the editor window, defined beside the views.
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;

private:
    void holdLfoAtFullAmplitude();

    JUCE_DECLARE_NON_COPYABLE(VibratoProcessor)
};
