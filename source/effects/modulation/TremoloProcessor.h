#pragma once

#include "effects/modulation/WaveGenProcessor.h"

// "Tremolo": the level of the signal follows an embedded LFO. Its four parameters are aliases: the base's
// "Mix" and the LFO's Amp (shown as "Depth"), Freq and Warp (shown as "Skew").
class TremoloProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        mixIndex = 0,
        depthIndex,
        freqIndex,
        skewIndex
    };

    static constexpr int typeNumber = 37;

    TremoloProcessor();
    ~TremoloProcessor() override;

    const juce::String getName() const override { return "Tremolo"; }
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    void saveScene(juce::ValueTree tree) override { lfo.saveScene(tree); }
    void loadScene(juce::ValueTree tree) override { lfo.loadScene(tree); }
    // The panel and the editor window, defined beside the views.
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;

    WaveGenProcessor& getLFO() noexcept { return lfo; }

private:
    WaveGenProcessor lfo;
    juce::MidiBuffer lfoMidi;

    JUCE_DECLARE_NON_COPYABLE(TremoloProcessor)
};
