#pragma once

#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/MultiBandEQ.h"
#include "framework/plugin/InternalPlugin.h"

// "Multiband Compressor": the four-band crossover at its own corners (200 and 8000 Hz) splits the input into
// a low band, a middle band (its Mid and Mid Hi bands) and a high band; each runs through its own compressor
// and the three are summed and mixed with the input by the shared band mix. A band whose compressor looks
// ahead less than another's is delayed to match, and so is the input, so the effect reports the longest
// lookahead as its latency. Its parameters are aliases of the compressors' and the crossover's, so either
// name sets one value.
//
// Threads: the audio thread runs the crossover's split and the compressors' signal paths (not their
// pipelines) on buffers sized at preparation; the latency follows the lookaheads on whichever thread sets them.
class MBandCompressorProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 3;

    enum ParamIndex
    {
        loMixIndex = 0,
        midMixIndex,
        hiMixIndex,
        loThresholdIndex,
        midThresholdIndex = loThresholdIndex + 7,
        hiThresholdIndex = midThresholdIndex + 7,
        numParams = hiThresholdIndex + 7
    };
    // Within a band: Threshold, Ratio, Attack, Release, Lookahead, Gain, Knee.
    enum BandParam
    {
        thresholdOffset = 0,
        ratioOffset,
        attackOffset,
        releaseOffset,
        lookaheadOffset,
        gainOffset,
        kneeOffset
    };

    MBandCompressorProcessor();
    ~MBandCompressorProcessor() override;

    const juce::String getName() const override { return "Multiband Compressor"; }
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void parameterValueChanged(int index, float newValue) override; // any thread: the latency
    void loadScene(juce::ValueTree) override {}
    void saveScene(juce::ValueTree) override {}
    // The panel, defined beside the views.
    juce::Component* createNativeUI() override;

    // The delay the band sum carries: the longest of the three lookaheads, in samples.
    int bandLatency() const noexcept;

    CompressorProcessor hiComp, midComp, loComp;
    MultiBandEQProcessor crossover;

private:
    void processChunk(juce::AudioBuffer<float>& block, int n) noexcept;
    void delayInPlace(int ring, juce::AudioBuffer<float>& signal, int channels, int n, int delay) noexcept;
    float bandMix() const noexcept;

    juce::AudioBuffer<float> bandBufferA, bandBufferB, bandBufferC; // low, middle and high band
    // Two channels each for the low, middle and high bands and the input, one ring of samples per channel.
    juce::AudioBuffer<float> delayRings;
    int ringWritePos = 0;
    juce::MidiBuffer bandMidi;
    float lastMix = 1.0f;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE(MBandCompressorProcessor)
};
