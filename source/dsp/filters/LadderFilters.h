#pragma once

#include "dsp/filters/FilterTopology.h"

// The four-pole transistor ladder: four zero-delay one-pole stages inside a saturated global feedback loop,
// solved per sample by a bracketed Newton iteration, with a tiny noise injected at the loop input. The output
// takes one to four poles with a continuous blend between neighbouring pole counts; high-pass and band-pass
// come from the stage outputs. For the shelf types the resonance slot is the boost in dB and the order slot
// a shape (0 to 100 %) that moves the shelf from one to four poles.
//
// The vintage and modern characters share this core; Modern selects the modern one's wider drive, lower loop
// gain, iteration to convergence, state guard and output make-up.
template <bool Modern>
class LadderCore : public FilterTopology
{
public:
    LadderCore();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float order) override;
    void computeCoefficients() override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void setFilterType(FilterType type) override;
    void processBlock(float* samples, int numSamples) override;
    void processBlockPair(FilterTopology& right, float* left, float* rightSamples, int numSamples) override;

    float getFeedback() const noexcept { return feedbackFor(activeResonance); }
    float getPoles() const noexcept { return poles; }
    float getShelfGain() const noexcept { return shelfGain; }
    float getDriveGain() const noexcept { return driveGain; }

private:
    static constexpr float feedbackScale = Modern ? 3.0f : 3.75f;
    static constexpr float driveScale = Modern ? 19.0f : 9.0f;

    static float feedbackFor(float resonance) noexcept
    {
        const float r = 0.1f * resonance;
        return feedbackScale * r * r;
    }
    // What one sample's loop solve starts from, and what the states take on once u is known.
    struct LoopInput
    {
        double in = 0.0, zeroInput = 0.0, y1Free = 0.0, y2Free = 0.0, y3Free = 0.0, outputRest = 0.0;
        std::array<double, 4> stateRest {};
    };

    // Inlined into the sample loops, which only the ladder's own source file holds.
    forcedinline float nextSample(float x) noexcept;
    forcedinline LoopInput beginSample(float x) noexcept;
    forcedinline float finishSample(const LoopInput& loop, double u) noexcept;
    void updateOutputWeights() noexcept;
    void processPair(LadderCore& twin, float* left, float* right, int numSamples);

    std::array<double, 5> poleWeights {}; // output weight of 0 to 4 poles (vintage)
    double sampleRate = 44100.0;
    float cutoff = 1000.0f, resonance = 0.707f, driveGain = 1.0f, poles = 1.0f, shelfGain = 1.0f;
    std::array<double, 4> z {};
    float g = 0.0f, activeResonance = 0.707f;
    float feedbackK = feedbackFor(0.707f);
    double loopGainNow = 0.0, invOnePlusG = 1.0;
    double settledStep = 0.0; // after a Newton step this small, the steps left would move y by under 1e-8
    std::array<double, 5> inputPowers { 1.0, 0.0, 0.0, 0.0, 0.0 }; // c^j, c = g / (1 + g)
    std::array<double, 5> stagePowers { 1.0, 0.0, 0.0, 0.0, 0.0 }; // c^j / (1 + g)
    std::array<double, 4> stateSlopes {};                          // what u adds to each next state
    double outputInput = 0.0, outputSlope = 0.0;                   // the output's weights of x and u
    std::array<double, 4> outputStates {};                         // and of the stage outputs' state parts
    juce::uint32 noiseSeed = 987654321u;                           // never reset, so the noise runs on across resets
};

extern template class LadderCore<false>;
extern template class LadderCore<true>;

// "Vintage Ladder": four Newton steps per sample, fewer only once the rest could not move the solution by
// 1e-8, and a loop gain of up to 3.75.
class LadderFilter : public LadderCore<false>
{};

// "Fat Ladder" / "Modern Ladder": twice the drive range, up to 16 Newton steps with an early stop, a loop gain of
// up to 3 with the output raised by the same amount, and a restart from silence when a state is not finite.
class ModernLadderFilter : public LadderCore<true>
{};
