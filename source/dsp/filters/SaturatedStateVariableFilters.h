#pragma once

#include "dsp/filters/FilterTopology.h"
#include "dsp/filters/SolverLanes.h"

// The nonlinear members of the state-variable family: cascades of up to eight two-pole sections in a
// Butterworth alignment with a fractional slope (12 to 96 dB per octave). Resonance is the boost in dB for
// the shelf and bell types, drive is in percent, order is the slope. Signal paths run in double precision.

// Each section saturates inside its own feedback loop (a tanh solved per sample by damped Newton steps that
// stop once converged), its integrator gain carries a small component tolerance drawn when the instance is
// built, and its states are soft-limited. Uses the basic mix table.
class SaturatedSVF : public FilterTopology
{
public:
    SaturatedSVF();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float order) override;
    void computeCoefficients() override;
    void updateSlowCoefficients() override;
    void forceFullUpdate() override { slowCounter = 0; }
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void setFilterType(FilterType type) override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return SaturatedSVF::processSample(x); });
    }
    // Both channels at once, one in each lane of the solver's registers (SolverLanes); each channel's
    // arithmetic is that of processSample.
    void processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples) override;

    // Draws the tolerances again from a given seed (instances otherwise seed themselves, each differently).
    void seedTolerances(juce::int64 seed);

    double getDriveGain() const noexcept { return driveGain; }
    float getTolerance(int section) const noexcept { return tolerance[(size_t) section]; }
    int getActiveSections() const noexcept { return activeSections; }

    // The most Newton steps a solve takes; at most that many, fewer once converged (tests compare the two).
    static constexpr int maxNewtonSteps = 4;
    void setNewtonStepsForTest(int steps, bool stopWhenConverged) noexcept
    {
        newtonSteps = steps;
        stopEarly = stopWhenConverged;
    }

private:
    // One section's coefficients as the solve reads them, one channel per lane.
    template <typename Lanes>
    struct Section;
    Section<SolverLanes::ScalarLanes> sectionOf(size_t k) const noexcept;
    template <typename Lanes>
    typename Lanes::Value solveBandPass(const Section<Lanes>& s, typename Lanes::Value state,
                                        typename Lanes::Value e) const noexcept;
    template <typename Lanes>
    typename Lanes::Value runSection(const Section<Lanes>& s, typename Lanes::Value& state1,
                                     typename Lanes::Value& state2, typename Lanes::Value u) const noexcept;
    void processPair(SaturatedSVF& twin, float* leftSamples, float* rightSamples, int numSamples) noexcept;
    float finishSample(double u) const noexcept { return std::isfinite(u) ? (float) u : 0.0f; }

    double sampleRate = 44100.0;
    std::array<double, 8> s1 {}, s2 {};
    int newtonSteps = maxNewtonSteps;
    bool stopEarly = true;
    // Per section, a bound on |f''| / (2 |f'|) of the solve's residual: after a full Newton step d, about
    // curvature d^2 of the error is left.
    std::array<double, 8> curvature {};
    FilterMath::ButterworthTable butterworthQ {};
    float cutoff = 1000.0f, resonance = 0.707f, stageCount = 1.0f;
    double driveGain = 1.0, makeup = 1.0, boostDb = 0.0;
    std::array<float, 8> wet {}, tolerance {};

    int slowCounter = 0;
    static constexpr int slowInterval = 64; // slope and shelf work once in this many parameter calls
    std::array<float, 8> sectionQ {};
    float invOrder = 1.0f;
    int activeSections = 1;
    float peakQ = 0.707f;
    float slowShelfGain = 1.0f; // from the slow update, taken over by the next computeCoefficients
    std::array<float, 8> slowWet {};
    std::array<double, 8> loopGain {}, linearGain {}; // g + 2R, and 1 / (1 + g (g + 2R)), per section
};

// Linear sections, each followed by a biased rational waveshaper and a DC blocker; the drive is shared out
// over the sections so that a steep slope does not multiply it. Uses the full mix table.
class SaturatedStageSVF : public FilterTopology
{
public:
    SaturatedStageSVF();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float order) override;
    void computeCoefficients() override;
    void updateSlowCoefficients() override;
    void forceFullUpdate() override { slowCounter = 0; }
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void setFilterType(FilterType type) override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return SaturatedStageSVF::processSample(x); });
    }
    // Both channels section by section in one loop, so that their serial chains overlap.
    void processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples) override;

    double getDriveGain() const noexcept { return driveGain; }
    float getDriveScale() const noexcept { return driveScale; }
    int getActiveSections() const noexcept { return activeSections; }
    double getDcBlockerState(int section) const noexcept { return dcState[(size_t) section]; }
    bool statesAreZero() const noexcept;

private:
    void mapDrive(float drive) noexcept;
    double runSection(size_t k, double u) noexcept;
    float finishSample(double u) noexcept;

    int slowCounter = 0;
    static constexpr int slowInterval = 64;
    std::array<float, 8> sectionQ { 0.707f };
    float invOrder = 1.0f;
    int activeSections = 1;

    double sampleRate = 44100.0;
    float invSampleRate = 1.0f / 44100.0f, maxCutoff = 0.49f * 44100.0f;
    std::array<double, 8> s1 {}, s2 {};
    FilterMath::ButterworthTable butterworthQ {};

    float cutoff = 1000.0f, resonance = 0.707f, stageCount = 1.0f, driveScale = 1.0f;
    double driveGain = 1.0, makeup = 1.0, bias = 0.05, biasOut = (double) FilterMath::rationalSoftClip(0.05f);
    float boostDb = 0.0f, peakQ = 0.707f;

    std::array<double, 8> dcState {};
    std::array<float, 8> wet {}, sectionG {}, sectionGain { 1.0f }, sectionR { 0.707f };
};
