#pragma once

#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/FlangerProcessor.h"
#include "effects/modulation/WaveGenProcessor.h"
#include "effects/stereo/StereoizerProcessor.h"

// "RingMod": the input times an embedded LFO's waveform (the carrier, at a rate in measures), doubled, then
// through three sections that start switched off: a flanger, a chorus and the stereo widener, in that
// order. Each section is the whole effect run through its own pipeline and blended with its dry copy by
// its own "Mix"; its "Enabled" is its switch. A section switched off is cut at once; switched on again it
// starts from silence rather than from the audio it held when it went off.
class RingModProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        freqIndex,
        skewIndex,
        phaseIndex,
        tearIndex,
        toneIndex,
        flangerEnableIndex,
        flangerMixIndex,
        flangerFreqIndex,
        flangerFeedbackIndex,
        chorusEnableIndex,
        chorusMixIndex,
        chorusFreqIndex,
        chorusDepthIndex,
        stereoEnableIndex,
        stereoMixIndex,
        stereoWidthIndex,
        stereoMinIndex,
        stereoMaxIndex
    };

    static constexpr int typeNumber = 35;

    RingModProcessor();
    ~RingModProcessor() override;

    const juce::String getName() const override { return "RingMod"; }
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    bool isLoading() override;
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    void saveScene(juce::ValueTree tree) override;
    void loadScene(juce::ValueTree tree) override; // load/save thread
    // The panel and the editor window, defined beside the views.
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;

    WaveGenProcessor& getCarrier() noexcept { return carrier; }
    FlangerProcessor& getFlanger() noexcept { return flanger; }
    ChorusProcessor& getChorus() noexcept { return chorus; }
    StereoizerProcessor& getStereo() noexcept { return stereo; }
    // The carrier's waveform of the last block.
    const juce::AudioBuffer<float>& getCarrierBuffer() const noexcept { return carrierBuffer; }

private:
    // Audio thread: runs a section that is on over the work buffer; wasOn remembers the last block's switch.
    template <typename Effect>
    void runSection(Effect& section, bool& wasOn, juce::AudioBuffer<float>& work);

    WaveGenProcessor carrier;
    StereoizerProcessor stereo;
    FlangerProcessor flanger;
    ChorusProcessor chorus;
    juce::AudioBuffer<float> carrierBuffer { 2, 512 }, workBuffer { 2, 512 };
    juce::MidiBuffer carrierMidi, sectionMidi;
    bool flangerWasOn = false, chorusWasOn = false, stereoWasOn = false;

    JUCE_DECLARE_NON_COPYABLE(RingModProcessor)
};
