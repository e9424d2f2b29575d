#pragma once

#include "effects/analysis/AnalyserFeed.h"
#include "effects/analysis/FFTProcessor.h"
#include "effects/dynamics/CrossoverSVF.h"
#include "framework/plugin/InternalPlugin.h"

#include <array>
#include <atomic>

// "MultiBand EQ": four Linkwitz-Riley bands from a tree of crossovers at "Freq Lo", "Freq Hi" and their
// geometric mean, each scaled by its own gain and summed. Other effects embed it as their crossover and
// address its parameters by index, so the order below is an interface; processBands gives them the bands
// themselves through the same sections. Every processed block also reaches the embedded analyser.
//
// Threads: preparation and the block run on the audio thread and own the sections and smoothers. The
// response curve is written there into the copy a reader is not using and published by a counter;
// getResponseCurve copies the published one on any other thread.
class MultiBandEQProcessor : public InternalPlugin
{
public:
    static constexpr int typeNumber = 5;
    static constexpr int numCurvePoints = 256;

    enum ParamIndex
    {
        mixIndex = 0,
        lowIndex,
        midIndex,
        midHiIndex,
        hiIndex,
        freqLoIndex,
        freqHiIndex,
        numParams
    };

    // The nine sections, three for each crossover point: split, low-pass and high-pass.
    enum SectionIndex
    {
        midSplit = 0,
        midLowPass,
        midHighPass,
        lowSplit,
        lowLowPass,
        lowHighPass,
        highSplit,
        highLowPass,
        highHighPass,
        numSections
    };

    struct Crossovers
    {
        float lo, mid, hi;
    };
    // The crossover points for the two user frequencies: lo in 20 .. 18000 Hz, hi at least lo + 10 and at
    // most 20000 Hz, mid their geometric mean.
    static Crossovers crossoverFrequencies(float lowHz, float highHz) noexcept;
    // A band gain in dB as a factor; at or below -100 dB (and for a value that is no number) silence.
    static float bandGain(float db) noexcept;

    MultiBandEQProcessor();
    ~MultiBandEQProcessor() override;

    const juce::String getName() const override { return "MultiBand EQ"; }
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    // Audio thread or preparation: clears the sections' states (after a block that was no number).
    void reset() override;
    // Its panel; defined beside it in the views.
    juce::Component* createNativeUI() override;

    // The nine coefficients from the smoothed frequencies as they stand; nothing before a rate is known.
    void rebuildFilters() noexcept;
    // The combined magnitude of the four bands at the smoothers' targets (audio thread or preparation).
    void refreshReponseCurve() noexcept;
    // The last published response: numCurvePoints linear gains along the mel frequency range.
    void getResponseCurve(juce::Array<float>& destination) const;

    // Audio thread, for an owner using this as its crossover: the first two channels of n samples of input
    // split into lo (the Low band), mid (Mid plus Mid Hi) and hi (the Hi band), each two channels of at
    // least n samples. The band gains are not applied and the analyser does not run.
    void processBands(const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& lo,
                      juce::AudioBuffer<float>& mid, juce::AudioBuffer<float>& hi, int n) noexcept;

    const CrossoverSVF& getSection(int index) const noexcept { return sections[(size_t) index]; }
    float getSmoothedLowFrequency() const noexcept { return freqLoSmoother.getCurrentValue(); }
    float getSmoothedHighFrequency() const noexcept { return freqHiSmoother.getCurrentValue(); }
    FFTProcessor& getAnalyser() noexcept { return analyser; }

private:
    struct Split
    {
        float low, mid, midHi, hi;
    };
    // Inlined into the block loops, so that the two channels' chains of sections overlap.
    forcedinline Split split(float x, int channel) noexcept
    {
        auto& s = sections;
        const auto top = s[midSplit].process(x, channel);
        const float below = s[midLowPass].process(top.lp, channel).lp;
        const float above = s[midHighPass].process(top.hp, channel).hp;
        const auto lower = s[lowSplit].process(below, channel);
        const auto upper = s[highSplit].process(above, channel);
        return { s[lowLowPass].process(lower.lp, channel).lp, s[lowHighPass].process(lower.hp, channel).hp,
                 s[highLowPass].process(upper.lp, channel).lp, s[highHighPass].process(upper.hp, channel).hp };
    }
#if VANTOREL_CROSSOVER_PAIRS
    // processBands for two channels while the frequencies stand still: both channels in the lanes of one
    // register, each lane with split's arithmetic.
    void splitPairs(const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& lo, juce::AudioBuffer<float>& mid,
                    juce::AudioBuffer<float>& hi, int n) noexcept;
#endif
    bool frequenciesMoving() const noexcept { return freqLoSmoother.isSmoothing() || freqHiSmoother.isSmoothing(); }
    void stepFrequencies() noexcept;
    void takeFrequencyTargets() noexcept;
    float paramValue(int index) const noexcept;

public:
    FFTProcessor analyser;

private:
    std::array<juce::Array<float>, 2> responseCurves;
    std::atomic<unsigned> responseVersion { 0 };
    std::array<float, numCurvePoints> curveFrequencies {};

    std::array<CrossoverSVF, numSections> sections;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, 4> gainSmoothers;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> freqLoSmoother, freqHiSmoother;
    // The frequencies the coefficients were last computed from.
    float builtLo = -1.0f, builtHi = -1.0f;

    AnalyserFeed analyserFeed;

    JUCE_DECLARE_NON_COPYABLE(MultiBandEQProcessor)
};
