#pragma once

#include "dsp/filters/FilterTopology.h"

#include <type_traits>

// Position 0..1 of a frequency on the shared mel axis (800 Hz at 0.5), from a 256-entry table built once.
float convertHzToMelProportional(float hz) noexcept;

// A cascade of up to eight zero-delay state-variable stages with Butterworth-distributed damping, whose output
// mix glides between responses for the blend types (9 LP-BP-HP, 10 LP-Notch-HP, 11 LS-Peak-HS). Drive, slope
// and gains are worked out on every 64th parameter update, cutoff and resonance on every one.
//
// Morph selects the "Morph" character: single precision, the morph value from the third slot and a unit-peak
// band output. Otherwise "Metamorph": double precision, the morph value from the cutoff's mel position, a
// saturating input drive from the third slot and a restart from silence on a non-finite result.
template <bool Morph>
class MorphingCore : public FilterTopology
{
public:
    MorphingCore();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float third, float order) override;
    void computeCoefficients() override;
    void updateSlowCoefficients() override;
    void forceFullUpdate() override { slowCounter = 0; }
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void setFilterType(FilterType type) override;
    bool supportsMorphTypes() const override { return true; }
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return MorphingCore::processSample(x); });
    }

    void computeMorphMix() noexcept;
    float getMorphValue() const noexcept { return Morph ? morph : morphPosition; }
    int getActiveStages() const noexcept { return activeStages; }
    float getStageMix(int stage) const noexcept { return stageMix[(size_t) stage]; }

private:
    using Sample = std::conditional_t<Morph, float, double>;
    static constexpr int slowInterval = 64;

    double stageMagnitude(size_t k, double gf) const noexcept;

    int slowCounter = 0;
    FilterMath::ButterworthTable butterworthQ {};
    std::array<float, 8> baseQ { 0.707f };
    float invStages = 1.0f;
    int activeStages = 1;
    std::array<float, 8> loopA {}, normaliser {}, stageMix {};
    std::array<Sample, 8> s1 {}, s2 {};
    float cutoff = 1000.0f, q = 0.707f, stages = 1.0f;
    double sampleRate = 44100.0;

    // Metamorph
    float morphPosition = 0.0f, amount = 0.0f, driveAmount = 0.0f, driveGain = 1.0f, driveMakeup = 1.0f;
    // Morph
    float morph = 0.0f, boostDb = 0.0f;
    std::array<float, 8> lpWeight {}, bpWeight {}, bpScaled {}, hpWeight {};
};

extern template class MorphingCore<false>;
extern template class MorphingCore<true>;

// "Metamorph": the cutoff's position on the mel axis drives the blend types.
class MetamorphFilter : public MorphingCore<false>
{};

// "Morph": the third slot, "Morph" in percent, drives the blend types.
class MorphFilter : public MorphingCore<true>
{};
