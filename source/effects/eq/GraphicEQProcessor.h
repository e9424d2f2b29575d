#pragma once

#include "effects/analysis/AnalyserFeed.h"
#include "effects/analysis/FFTProcessor.h"
#include "framework/plugin/InternalPlugin.h"

#include <array>
#include <atomic>
#include <vector>

// "Graphic Equalizer": N bands cut from the signal by a crossover filter bank. N - 1 crossovers spread over
// 20 Hz .. 20 kHz on the mel scale each give the band below a second-order low-pass and the band above a
// second-order high-pass; every band is scaled by its own ramped gain and the bands are added back. The
// sum is not flat at 0 dB (about +3 dB between neighbouring crossovers): stored presets rely on that sound.
// Every block also reaches the embedded analyser.
//
// Other effects embed it by value and re-expose "Q" (index 1) and the band gains (2 .. N + 1) by array index
// under their learn names, so the array order and the names given at creation are part of its interface.
//
// Threads: the audio thread reads the band gains once per block and runs the filters; their coefficients
// are designed on the message thread (a "Q" change) or in preparation, into whichever of two preallocated
// banks the audio thread is not reading, and reach it by an atomic bank index read once per block. Filter
// states and gain ramps belong to the audio thread: a new design keeps both, and preparation, which never
// overlaps a block, only snaps the ramps to the gains in force.
class GraphicEQProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 42;
    static constexpr int mixIndex = 0, qIndex = 1, firstBandIndex = 2;
    static constexpr float defaultQ = 0.70710677f;
    static constexpr double rampSeconds = 0.01;

    explicit GraphicEQProcessor(int numBands);
    ~GraphicEQProcessor() override;

    //==== Host and framework callbacks ================================================================
    const juce::String getName() const override { return "Graphic Equalizer"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double newSampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void parameterValueChanged(int index, float newValue) override;                                // any thread
    void handleAsyncUpdate() override;                                                             // message thread
    // Its bar editor; defined beside it in the views.
    juce::Component* createNativeUI() override;

    //==== Bands ======================================================================================
    // Designs every crossover from the current "Q" at the prepared rate; nothing before a preparation.
    // False when the bank to write is still in the audio thread's hands (the caller retries later).
    bool rebuildAllBands();
    // Sets band's gain in dB (with host notification); a band outside 0 .. N - 1 changes nothing.
    void setGain(int band, float dB);
    int getNumBands() const noexcept { return numBands; }

    // Crossover j (1 .. N - 1) of an N-band bank in Hz, and band k's nominal frequency, which names it.
    static float crossoverFrequency(int j, int bands) noexcept;
    static int nominalFrequency(int k, int bands) noexcept;
    // A band gain in dB as a factor: exactly 0 at or below -100 dB.
    static float gainFactor(float dB) noexcept;

    FFTProcessor& getAnalyser() noexcept { return analyser; }
    int getPreparedSampleRate() const noexcept { return sampleRate.load(); }
    // How many designs have been published since construction (message thread and tests).
    int getDesignCount() const noexcept { return designCount.load(); }

    // Normalised second-order sections as JUCE's IIR filter runs them (a0 folded in).
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    struct BiquadState
    {
        float s1 = 0.0f, s2 = 0.0f;
    };
    struct Crossover
    {
        Biquad lowPass, highPass; // the band below takes the low-pass, the band above the high-pass
    };
    // The coefficients of the bank the audio thread would take now (tests, message thread).
    const Crossover& getPublishedCrossover(int j) const noexcept;

private:
    // Audio-thread state of one band: its filters' states per channel and its gain ramp.
    struct EQBand
    {
        std::array<BiquadState, 2> lowPass {}, highPass {};
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    };

    void processChunk(juce::AudioBuffer<float>& block); // audio thread, at most the prepared size
    int acquireBank() noexcept;                         // audio thread

    FFTProcessor analyser;
    const int numBands;
    std::atomic<int> sampleRate { 0 };
    juce::AudioBuffer<float> sumBuffer;
    AnalyserFeed analyserFeed;
    std::vector<EQBand> bands;
    int preparedBlockSize = 0;

    // Two banks of N - 1 crossovers, sized at construction. The writer (under designLock) fills the bank
    // that is neither published nor announced as in use; the audio thread announces the bank it takes in
    // bankInUse for the length of a block and gives it back with -1.
    std::array<std::vector<Crossover>, 2> banks;
    std::atomic<int> publishedBank { 0 }, bankInUse { -1 }, designCount { 0 };
    juce::CriticalSection designLock;
    // Raised on any thread when "Q" changes; the message thread's update designs.
    std::atomic<bool> qChanged { false };

    JUCE_DECLARE_NON_COPYABLE(GraphicEQProcessor)
};
