#pragma once

#include "dsp/filters/FilterTopology.h"
#include "dsp/filters/SolverLanes.h"

// Models of analogue circuits with a saturating element inside the loop. Each processes one channel sample by
// sample in double precision; the saturators and the prewarp run in single precision.

// Eight zero-delay state-variable stages whose damping path saturates through tanh, solved per sample by a
// bracketed Newton iteration that stops once converged. All eight stages always run; the slope (order / 12,
// fractional) decides how many reach the output, the last one faded in.
class OberheimFilter : public FilterTopology
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float order) override;
    void computeCoefficients() override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void setFilterType(FilterType type) override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return OberheimFilter::processSample(x); });
    }
    // Both channels at once, one in each lane of the solver's registers (SolverLanes); each channel's
    // arithmetic is that of processSample.
    void processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples) override;

    // At most this many Newton steps a solve; fewer once converged (tests compare the two).
    static constexpr int maxNewtonSteps = 4;
    void setNewtonStepsForTest(int steps, bool stopWhenConverged) noexcept
    {
        newtonSteps = steps;
        stopEarly = stopWhenConverged;
    }

    float getStages() const noexcept { return stages; }
    float getStageMix(int stage) const noexcept { return stageMix[(size_t) stage]; }
    float getG() const noexcept { return g; }

private:
    // One stage's coefficients as the solve reads them, one channel per lane.
    template <typename Lanes>
    struct Stage;
    Stage<SolverLanes::ScalarLanes> stageOf(size_t k) const noexcept;
    template <typename Lanes>
    typename Lanes::Value solveHighPass(const Stage<Lanes>& s, typename Lanes::Value in, typename Lanes::Value state1,
                                        typename Lanes::Value state2) const noexcept;
    template <typename Lanes>
    typename Lanes::Value runStage(const Stage<Lanes>& s, typename Lanes::Value& state1, typename Lanes::Value& state2,
                                   typename Lanes::Value x) const noexcept;
    void processPair(OberheimFilter& twin, float* leftSamples, float* rightSamples, int numSamples) noexcept;
    float finishSample(double x) noexcept;

    double sampleRate = 44100.0;
    std::array<double, 8> s1 {}, s2 {};
    float cutoff = 1000.0f, resonance = 0.707f, driveGain = 1.0f, stages = 1.0f, boostDb = 0.0f, g = 0.0f;
    std::array<float, 8> damping { 0.707f }, stageMix {};
    std::array<double, 8> linearGain {}; // 1 / (1 + d g + g^2): the linear high-pass gain of each stage
    // Per stage, a bound on |f''| / (2 |f'|) of the solve's residual: after a full Newton step d, about
    // curvature d^2 of the error is left.
    std::array<double, 8> curvature {};
    int newtonSteps = maxNewtonSteps;
    bool stopEarly = true;
};

// Two integrators in a loop with a saturator at the loop input; always a low-pass whose corner and peak
// follow the resonance. Drive scales the signal into the saturator; the make-up restores a full-scale level.
class Korg35Filter : public FilterTopology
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
        guardedLoop(samples, numSamples, [this](float x) { return Korg35Filter::processSample(x); });
    }
    // Both channels in one loop, so that their serial chains overlap.
    void processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples) override;

    float getDriveGain() const noexcept { return driveGain; }
    double getFeedback() const noexcept { return feedback; }
    void setStatesForTest(double state1, double state2) noexcept
    {
        s1 = state1;
        s2 = state2;
    }

private:
    double sampleRate = 44100.0;
    double s1 = 0.0, s2 = 0.0, feedback = 0.0;
    float cutoff = 1000.0f, resonance = 0.707f, driveGain = 1.0f;
    double makeupGain = 1.0 / (double) FilterMath::rationalSoftClip(1.0f);
    float g = 0.0f;
};

// A two-integrator Sallen-Key model: an input waveshaper ("Saturation", the fourth parameter), a saturated
// feedback path whose strength rises with the input's envelope, and a stability limit. It keeps its own mix
// table, in which the drive is the shelf and peak gain.
class SallenKeyFilter : public FilterTopology
{
public:
    SallenKeyFilter();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float order) override;
    void computeCoefficients() override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void setFilterType(FilterType type) override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return SallenKeyFilter::processSample(x); });
    }
    // Both channels at once, one in each lane of the registers (SolverLanes); each channel's arithmetic is
    // that of processSample.
    void processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples) override;

    double getFeedback() const noexcept { return feedback; }
    double getEnvelope() const noexcept { return envelope; }
    void setStatesForTest(double state1, double state2) noexcept
    {
        s1 = state1;
        s2 = state2;
    }

private:
    double sampleRate = 44100.0;
    double s1 = 0.0, s2 = 0.0, feedback = 0.0;
    float cutoff = 1000.0f, resonance = 0.707f, driveGain = 1.0f, inputGain = 1.0f;
    double envelope = 0.0;
    std::array<double, 7> mix {}; // laid out like outputMix, from this class's own table
    float g = 0.0f;

    // The sample's arithmetic, written once over a lane type (SolverLanes): one channel, or both at once.
    template <typename Lanes>
    struct Channel;
    Channel<SolverLanes::ScalarLanes> channelOf() const noexcept;
    template <typename Lanes>
    static typename Lanes::Value step(const Channel<Lanes>& c, typename Lanes::Value& state1,
                                      typename Lanes::Value& state2, typename Lanes::Value& level,
                                      typename Lanes::Value x) noexcept;
    void processPair(SallenKeyFilter& twin, float* leftSamples, float* rightSamples, int numSamples) noexcept;
};
