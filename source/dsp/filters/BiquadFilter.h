#pragma once

#include "dsp/filters/FilterTopology.h"

// Up to eight identical second-order sections in series, designed with the audio-EQ formulas and run in
// double precision. The third slot is a 0..1 amount (output gain, or the shelf and bell gain from -24 to
// +24 dB), the fourth the section count; a fractional count runs the next whole number of sections.
//
// Parameter changes only mark the design stale; the next sample redesigns. The coefficients are written into
// this object's own storage, so a redesign on the audio thread allocates nothing.
class BiquadFilter : public FilterTopology
{
public:
    BiquadFilter();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float q, float amount, float count) override;
    void computeCoefficients() override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return BiquadFilter::processSample(x); });
    }

    // b0, b1, b2, a1, a2 of every section, normalised by a0.
    const std::array<double, 5>& getCoefficients() const noexcept { return coefficients; }
    float getSectionCount() const noexcept { return sectionCount; }

    // The gain in dB that each section's numerator carries: the drive, held with the resonance peak to 24 dB
    // (shelves are held to it in the design, from their overshoot).
    static float sectionGainDb(int filterType, float q, float amount, float sectionCount) noexcept;
    // One section's design, normalised; false when no finite design exists.
    template <typename Value>
    static bool designSection(std::array<Value, 6>& out, int filterType, double sampleRate, float cutoff, float q,
                              float amount, float sectionCount) noexcept;

private:
    double sampleRate = 44100.0;
    std::array<double, 5> coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 };
    std::array<double, 8> state1 {}, state2 {};
    float cutoff = 1000.0f, q = 0.707f, gainAmount = 0.0f, sectionCount = 1.0f;
    bool coefficientsDirty = true;
};
