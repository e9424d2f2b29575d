#pragma once

#include "effects/modulation/ModulatedDelayProcessor.h"

#include <atomic>

// "Chorus": the vibrato's modulated read on a one-second line, with the resamplers' anti-alias stage on,
// mixed inside the effect as 0.7 x dry + 0.7 x delayed. Depth is the LFO's own Amp, so the LFO's output is
// already scaled by it. "Stereo" only changes what the generator saves: the LFO renders both channels alike
// and the chorus reads channel 0. The ring modulator re-exposes these parameters by index.
class ChorusProcessor : public ModulatedDelayProcessor
{
public:
    enum ParamIndex
    {
        mixIndex = 0,
        freqIndex,
        delayIndex,
        depthIndex,
        stereoIndex
    };

    static constexpr int typeNumber = 15;
    static constexpr float dryGain = 0.7f, wetGain = 0.7f;

    ChorusProcessor();
    ~ChorusProcessor() override;

    const juce::String getName() const override { return "Chorus"; }
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    void saveScene(juce::ValueTree tree) override { lfo.saveScene(tree); }
    void loadScene(juce::ValueTree tree) override;
    // The panel and the editor window, defined beside the views.
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;

    // Any thread that changes Stereo: writes the generator's stereo flag, nothing else.
    void parameterValueChanged(int parameterIndex, float newValue) override;

    // Any thread: the current delay in samples, (write - read) truncated and reduced modulo the line's
    // length, and that length, as the audio thread published them for the panel's marker. The positions
    // themselves are doubles that only the audio thread may read.
    float getPublishedLag() const noexcept { return publishedLag.load(std::memory_order_relaxed); }
    int getPublishedLineLength() const noexcept { return publishedLineLength.load(std::memory_order_relaxed); }

private:
    std::atomic<float> publishedLag { 0.0f };
    std::atomic<int> publishedLineLength { 0 };

    JUCE_DECLARE_NON_COPYABLE(ChorusProcessor)
};
