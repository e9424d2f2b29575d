#pragma once

#include "dsp/filters/FilterTopology.h"

// Two zero-delay state-variable chains per stage: chain A at the cutoff with the chosen response, chain B at
// the cutoff mirrored about a movable centre on the mel frequency axis with the mirrored response (low-pass
// answered by high-pass, low shelf by high shelf). All eight stages always run; the slope decides how many
// reach the output. The third slot is the mirror centre in percent.
//
// Skewed selects the variant that weights the chains by where the cutoff lies on the axis, reads the shelf
// boost from the 0.1 .. 10 resonance scale and has no level scaling.
template <bool Skewed>
class MirrorCore : public FilterTopology
{
public:
    MirrorCore();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float centerPercent, float order) override;
    void computeCoefficients() override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void setFilterType(FilterType type) override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return MirrorCore::processSample(x); });
    }

    float getGainA() const noexcept { return gainA[0]; }
    float getGainB() const noexcept { return gainB[0]; }
    float getStageMix(int stage) const noexcept { return stageMix[(size_t) stage]; }
    float getPeakQ() const noexcept { return peakQ; }
    float getWeightA() const noexcept { return weightA; }
    float getWeightB() const noexcept { return weightB; }
    // The quality factor the peak type runs at, from the damping of its first stage.
    float getRunningPeakQ() const noexcept { return 0.5f / stageR[0]; }

private:
    void runStage(size_t k, double x, double& fA, double& fB) noexcept;
    double dryAndNotch(double gm, double& notch) const noexcept;

    double sampleRate = 44100.0;
    std::array<double, 8> stateA1 {}, stateA2 {}, stateB1 {}, stateB2 {};
    std::array<float, 8> gainA {}, gainB {};
    FilterMath::ButterworthTable butterworthQ {};
    std::array<double, 7> mixA {}, mixB {};
    float cutoff = 1000.0f, q = 0.707f, boostDb = 0.0f, center = 0.5f, stages = 1.0f;
    std::array<float, 8> stageMix {};
    float levelScale = 1.0f, peakQ = 0.707f;
    double dryMix = 0.0;                  // the plain mirror
    float weightA = 1.0f, weightB = 0.0f; // the skewed mirror
};

extern template class MirrorCore<false>;
extern template class MirrorCore<true>;

// "Mirror": both chains summed, with a level scaling for boosted shelves, notches and the bell.
class MirrorSVF : public MirrorCore<false>
{};

// Reached by its stored number only: the chains crossfade from A at 20 Hz to B at the top of the range.
class SkewedMirror : public MirrorCore<true>
{};
