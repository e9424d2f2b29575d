#pragma once

#include "effects/analysis/FFTProcessor.h"
#include "effects/vocoder/VocoderChannelState.h"
#include "framework/plugin/InternalPlugin.h"

#include <array>
#include <complex>

// The phase wrapped into [-pi, pi): x - 2 pi floor(x / 2 pi + 1/2), in double precision.
float wrap_phase(float x);

// "Vocoder": a phase-vocoder pitch shifter. Blocks pass through an input ring; every hop (a quarter of the
// FFT size N, which follows the prepared block) each channel's last N samples are analysed under a Hann
// window, each bin's energy is moved to the bin at the shifted frequency with its phase kept continuous,
// and the frame is resynthesised under the Hann window times 2/3 (the windows' overlap then sums to
// exactly 1) into an output ring the block is read back from. The output lags by 3N/4 plus the first
// block's shortfall of whole hops; no latency is reported. "Mix" and "Pitch Shift 2" do not act.
class Vocoder : public InternalPlugin
{
public:
    enum ParamIndex
    {
        mixIndex = 0,
        pitchShiftIndex,
        pitchShift2Index
    };

    static constexpr int typeNumber = 31;
    static constexpr int ringLength = 32768;
    // Longer blocks run in pieces of this, so that neither ring overruns.
    static constexpr int maximumChunk = 8192;
    // The largest N: its hop plus a chunk still fit the rings.
    static constexpr int maximumSize = 32768;
    static constexpr float silentBin = 1.0e-5f;
    static constexpr float synthesisGain = 0.6666667f;

    Vocoder();
    ~Vocoder() override;

    const juce::String getName() const override { return "Vocoder"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value&) override {}
    // Only tells the editor to lay itself out again, and only once a device rate is known.
    void parameterValueChanged(int parameterIndex, float newValue) override;
    // The base keeps the parameters; the vocoder adds nothing to its scene.
    void loadScene(juce::ValueTree) override {}
    void saveScene(juce::ValueTree) override {}
    juce::Component* createNativeUI() override; // ui/effects/vocoder/VocoderUI.cpp
    juce::AudioProcessorEditor* createEditor() override;

    // Audio thread: one block (any length; longer ones run in chunks).
    void phaseVocoder(juce::AudioBuffer<float>& buffer);
    // Audio thread: the spectral change of one channel's analysed spectrum into its output spectrum.
    void alterFFT(juce::Array<std::complex<float>>& spectrum, int channel);

    int getFFTSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hopSize; }
    const VocoderChannelState& getChannelState(int channel) const noexcept { return channels[(size_t) (channel & 1)]; }
    int getAvailable() const noexcept { return available; }

private:
    void processChunk(juce::AudioBuffer<float>& buffer, int start, int n) noexcept;
    void runHop(int channel) noexcept;

    FFTProcessor analyser;
    std::array<VocoderChannelState, 2> channels;
    std::vector<float> window;
    juce::AudioBuffer<float> inputRing { 2, ringLength }, outputRing { 2, ringLength };
    int fftSize = 0, hopSize = 0;
    int inputWrite = 0, inputRead = 0, pending = 0, outputWrite = 0, outputRead = 0, available = 0;
    double ratio = 1.0; // of the hop being processed

    JUCE_DECLARE_NON_COPYABLE(Vocoder)
};
