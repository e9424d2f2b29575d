#pragma once

#include "dsp/filters/FilterTopology.h"

// The nonlinear members of the state-variable family: cascades of up to eight two-pole sections in a
// Butterworth alignment with a fractional slope (12 to 96 dB per octave). Resonance is the boost in dB for
// the shelf and bell types, drive is in percent, order is the slope. Signal paths run in double precision.

// Each section saturates inside its own feedback loop (a tanh solved per sample by damped Newton steps), its
// integrator gain carries a small component tolerance drawn when the instance is built, and its states are
// soft-limited. Uses the basic mix table.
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

    // Draws the tolerances again from a given seed (instances otherwise seed themselves, each differently).
    void seedTolerances(juce::int64 seed);

    double getDriveGain() const noexcept { return driveGain; }
    float getTolerance(int section) const noexcept { return tolerance[(size_t) section]; }
    int getActiveSections() const noexcept { return activeSections; }

private:
    double solveBandPass(double state, double e, size_t section) const noexcept;

    double sampleRate = 44100.0;
    std::array<double, 8> s1 {}, s2 {};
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

    double getDriveGain() const noexcept { return driveGain; }
    float getDriveScale() const noexcept { return driveScale; }
    int getActiveSections() const noexcept { return activeSections; }
    double getDcBlockerState(int section) const noexcept { return dcState[(size_t) section]; }
    bool statesAreZero() const noexcept;

private:
    void mapDrive(float drive) noexcept;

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
