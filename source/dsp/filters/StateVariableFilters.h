#pragma once

#include "dsp/filters/FilterTopology.h"

#include <utility>

// Cascade of up to eight trapezoidal state-variable sections in a Butterworth alignment, with a fractional
// slope (12 to 96 dB per octave), every response type of the full mix table and a stereo cutoff spread.
// Drive carries the spread in percent; resonance is the boost in dB for the shelf and bell types.
class CleanSVF : public FilterTopology
{
public:
    CleanSVF();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float order) override;
    void computeCoefficients() override;
    void updateSlowCoefficients() override;
    void forceFullUpdate() override { slowCounter = 0; }
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void setFilterType(FilterType type) override;
    void processBlock(float* samples, int numSamples) override;
    // Both channels in one loop when the twin runs as many sections, so their recursions overlap.
    void processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples) override;

    // Equaliser bands in series, both channels, in one loop: each band's recursion waits only on its own
    // states, so in one loop the bands overlap where a pass per band would wait out each recursion in turn.
    // Each band sounds as processBlockPair would make it sound. Only characters whose block loop is this
    // class's own, running one section, take part: seriesMember gives them, and null for any other.
    static constexpr int maxSeries = 4;
    static CleanSVF* seriesMember(FilterTopology* topology) noexcept;
    static void processSeriesPair(CleanSVF* const* lefts, CleanSVF* const* rights, int count, float* leftSamples,
                                  float* rightSamples, int numSamples) noexcept;

    int getActiveSections() const noexcept { return activeSections; }
    float getSectionQ(int k) const noexcept { return sectionQ[(size_t) k]; }
    float getSectionG(int k) const noexcept { return sectionG[(size_t) k]; }
    float getSectionR(int k) const noexcept { return sectionR[(size_t) k]; }
    float getSectionWet(int k) const noexcept { return wet[(size_t) k]; }
    const FilterMath::ButterworthTable& getButterworthQ() const noexcept { return butterworthQ; }

protected:
    void prepareRate(const juce::dsp::ProcessSpec& spec);
    FilterMath::SectionResponse sections() const noexcept
    {
        return { outputMix, sectionG, sectionR, wet, sectionGain };
    }

    int slowCounter = 0;
    static constexpr int slowInterval = 64; // the slope and spread work runs once in this many parameter calls
    float spreadMultiplier = 1.0f;
    std::array<float, 8> sectionQ { 0.707f }, bpMix {};
    float invOrder = 1.0f;
    int activeSections = 1;
    float sampleRate = 44100.0f, invSampleRate = 1.0f / 44100.0f, maxCutoff = 0.49f * 44100.0f;
    std::array<double, 8> s1 {}, s2 {};
    FilterMath::ButterworthTable butterworthQ {};
    float cutoff = 1000.0f, resonance = 0.707f, stageCount = 1.0f, spread = 0.0f, boostDb = 0.0f, peakQ = 0.707f;
    std::array<float, 8> wet {}, sectionG {}, sectionGain { 1.0f }, sectionR { 0.707f }, k2 {}, h { 1.0f }, lpMix {},
        bpOut {}, hpMix {};
    float gainResonance = -1.0f, gainInvOrder = -1.0f, resonanceGainCache = 1.0f;

private:
    // Each section is linear in (input, s1, s2), so its sample folds into three dot products whose
    // coefficients change only with the parameters. The recursion then waits on two multiply-adds per sample
    // rather than on the six dependent steps of the trapezoidal form; in double precision the two forms differ
    // only by rounding far below the float output.
    struct SectionMatrix
    {
        double outU, outS1, outS2, s1U, s1S1, s1S2, s2U, s2S1, s2S2;
    };
    void refreshMatrices() noexcept;
    float processWithMatrices(float x) noexcept;
    template <size_t... Section>
    void runSections(float* samples, int numSamples, std::index_sequence<Section...>) noexcept;
    template <size_t... Section>
    void runSectionsPair(CleanSVF& right, float* leftSamples, float* rightSamples, int numSamples,
                         std::index_sequence<Section...>) noexcept;
    template <size_t... Band>
    static void runSeriesPair(CleanSVF* const* lefts, CleanSVF* const* rights, float* leftSamples, float* rightSamples,
                              int numSamples, std::index_sequence<Band...>) noexcept;

    std::array<SectionMatrix, 8> matrices {};
    bool matricesDirty = true;
};

// The default character: a CleanSVF that is fully set up by prepare, applies a new response type at once and
// draws the nominal (unspread) cutoff.
class LinearSVF : public CleanSVF
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void setFilterType(FilterType type) override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
};

// One to eight identical two-pole sections inside one global feedback loop, solved per sample in closed form.
// The sections are chained through their low-pass outputs; the response type picks what each contributes.
class UnifiedSVF : public FilterTopology
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float order) override;
    void computeCoefficients() override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return UnifiedSVF::processSample(x); });
    }

    float getSectionG() const noexcept { return sectionG; }
    float getGainTerm() const noexcept { return gainTerm; }
    float getFeedback() const noexcept { return feedback; }

private:
    int roundedSections() const noexcept { return juce::jlimit(1, 8, (int) std::ceil(sectionCount)); }

    double sampleRate = 44100.0;
    std::array<double, 8> s1 {}, s2 {};
    float cutoff = 1000.0f, resonance = 0.707f, gainTerm = 1.0f, sectionCount = 1.0f;
    float sectionG = 0.0f, damping = 0.707f, feedback = 0.0f;
    double invDenominator = 1.0, sectionLowPassGain = 0.0, invLoopDenominator = 1.0; // per-sample constants
};
