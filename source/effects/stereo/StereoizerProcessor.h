#pragma once

#include "effects/analysis/FFTProcessor.h"
#include "framework/plugin/InternalPlugin.h"

#include <array>
#include <atomic>
#include <complex>
#include <vector>

// "Stereoizer": folds the input to mono and rebuilds two channels from it in a short-time Fourier transform
// (Hann analysis and synthesis, hop N/4). Left is the mono signal resynthesised; right has the phase of each
// bin between "Min Freq" and "Max Freq" offset by a fixed random amount plus a slow drift, both scaled by
// "Width", so the channels share their magnitudes and differ in phase inside the band. With no gain
// normalisation the output is 1.5 x mono (the squared Hann windows sum to 1.5 at four-fold overlap). The
// bit crusher and the ring modulator embed it as a section.
//
// A hop runs whenever a hop of new samples has arrived, across block boundaries, and every output ring cell
// is read once and cleared. The delay is N - hop while every block is a whole number of hops, and N - 1
// from the first block that is not (no shorter constant delay exists for such blocks) until the next
// preparation. Neither is reported to the host.
class StereoizerProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        mixIndex = 0,
        widthIndex,
        minFreqIndex,
        maxFreqIndex
    };

    static constexpr int typeNumber = 54;
    static constexpr int minimumSize = 512;
    static constexpr int randomTableSize = 4096;
    static constexpr int displayDecimation = 10;
    static constexpr float driftStep = 0.002f;
    // The guard keeps the two frequencies at least this far apart, in normalised units.
    static constexpr float minimumGap = 0.1f;

    StereoizerProcessor();
    ~StereoizerProcessor() override;

    const juce::String getName() const override { return "Stereoizer"; }
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void valueChanged(juce::Value&) override {}
    void parameterValueChanged(int parameterIndex, float newValue) override;
    // The base saves the parameters; the widener adds nothing to its scene.
    void loadScene(juce::ValueTree) override {}
    void saveScene(juce::ValueTree) override {}
    // The panel, defined beside the views.
    juce::Component* createNativeUI() override;

    // Audio thread: the widening in place on channels 0 and 1 (channel 0 alone for a mono buffer).
    void phaseStereoize(juce::AudioBuffer<float>& buffer);
    // Audio thread: forgets all audio (FIFO, ring and pending hop) without reallocating; an owner that
    // switches the widener on again calls it so that nothing of the old audio comes out.
    void clearAudio() noexcept;

    // Refills the random-phase table from a generator with this seed (tests); the default seed is random.
    void setRandomSeed(juce::int64 seed);

    int getFFTSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hopSize; }
    // The delay of the output behind the input, in samples.
    int getDelaySamples() const noexcept { return delay; }
    float getDriftPhase() const noexcept { return drift; }
    int getDisplayCounter() const noexcept { return displayCounter; }
    const std::array<float, randomTableSize>& getRandomTable() const noexcept { return randomTable; }
    LockFreeQueue::Ptr getDisplayQueue(int channel) const { return displayQueues[channel & 1]; }

private:
    void fillRandomTable();
    void runHop(float width, double sampleRate) noexcept;
    void readOutput(juce::AudioBuffer<float>& buffer, int start, int n) noexcept;
    void feedDisplay(const juce::AudioBuffer<float>& buffer, int n) noexcept;

    FFTProcessor fft;
    juce::Random random;
    std::array<float, randomTableSize> randomTable {};
    int fftSize = 0, hopSize = 0, delay = 0;
    float drift = 0.0f;

    juce::AudioBuffer<float> mono { 1, 0 };
    std::vector<float> window, fifo, leftFrame, rightFrame;
    juce::Array<std::complex<float>> spectrum, leftSpectrum, rightSpectrum;
    juce::AudioBuffer<float> ring { 2, 0 };
    juce::int64 samplesIn = 0; // input samples taken since preparation
    int pending = 0;           // new samples in the FIFO since the last hop
    bool wholeHops = true;     // every block so far was a whole number of hops

    LockFreeQueue::Ptr displayQueues[2];
    int displayCounter = 0;
    std::atomic<int> guardDepth { 0 };

    JUCE_DECLARE_NON_COPYABLE(StereoizerProcessor)
};
