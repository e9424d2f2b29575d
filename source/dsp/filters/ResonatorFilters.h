#pragma once

#include "dsp/filters/FilterTopology.h"

#include <complex>

// Characters that ring at pitched frequencies rather than shaping a spectrum.

// "Harmonic" / "Chord": four zero-delay band resonators tuned to a major chord on the cutoff (root, third,
// fifth, octave), fed through a rational saturator. The third slot is a raw input gain (0.1 .. 10), the
// fourth the bell gain from -24 dB (0) to +24 dB (10).
class MultiPeakFilter : public FilterTopology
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
        guardedLoop(samples, numSamples, [this](float x) { return MultiPeakFilter::processSample(x); });
    }

    float getDriveGain() const noexcept { return driveGain; }
    float getPeakFrequency(int i) const noexcept { return peakHz[(size_t) i]; }

private:
    double sampleRate = 44100.0;
    std::array<double, 4> s1 {}, s2 {};
    std::array<float, 4> g {}, k { 0.707f }, peakHz {};
    float cutoff = 1000.0f, q = 0.707f, driveGain = 1.0f, peakGain = 1.0f;
};

// A feedback delay line whose length follows a target pitch, read with third-order Lagrange interpolation,
// so fractional pitches ring true. The line holds one second and is sized in prepare; a pitch jump of more
// than about a semitone clears it (no allocation). The read is shortened by the phase delay that the loop's
// filters add at the target pitch, so the loop rings at the pitch whatever the filter settings.
class CombCore : public FilterTopology
{
public:
    void setTargetPitch(float hz) override;

    float getPitchHz() const noexcept { return pitchHz; }
    float getDelaySamples() const noexcept { return delaySamples; }
    float getFeedback() const noexcept { return feedback; }
    // The read length after the loop's own delay at the pitch is taken off.
    float getReadDelay() const noexcept { return readDelay; }

protected:
    void prepareLine(const juce::dsp::ProcessSpec& spec);
    void clearLine();
    // Sets the read length from the loop filters' response at the pitch (omega in radians per sample).
    void compensateLoop(std::complex<double> loopResponse, double omega, float minimumRead) noexcept;
    std::complex<double> dcBlockerResponse(double omega) const noexcept;
    virtual void clearLoopState() = 0;

    // The 20 Hz blocker: a second-order section computed exactly as juce::dsp::IIR::Filter computes it (raw
    // coefficients b0, b1, b2, a1, a2), kept inline so the loop spends no call on it per sample.
    struct DcBlocker
    {
        std::array<float, 5> c { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        float s0 = 0.0f, s1 = 0.0f;

        void reset() noexcept { s0 = s1 = 0.0f; }
        forcedinline float processSample(float x) noexcept
        {
            const float out = (c[0] * x) + s0;
            s0 = (c[1] * x) - (c[3] * out) + s1;
            s1 = (c[2] * x) - (c[4] * out);
            return out;
        }
    };

    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    double sampleRate = 44100.0;
    int maxDelaySamples = 44100;
    Line delay;
    DcBlocker dcBlocker;
    float pitchHz = 440.0f, delaySamples = 100.0f, feedback = 0.5f, readDelay = 100.0f;
};

// "Comb": the cutoff sets the pitch, the resonance the feedback (0 .. 0.999 over 0.1 .. 20), the third slot a
// raw input gain and the fourth the brightness of a one-pole damping in the loop (20 Hz at 0 up to 0.45 fs
// from 10). A 20 Hz blocker keeps DC out of the loop; the recirculating signal saturates as the output does.
class CombResonator : public CombCore
{
public:
    CombResonator();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float order) override;
    void setTargetPitch(float hz) override;
    void computeCoefficients() override {}
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return CombResonator::processSample(x); });
    }

    float getDampingCoeff() const noexcept { return dampingCoeff; }

private:
    void clearLoopState() override { loopState = 0.0f; }
    void updateReadDelay() noexcept;

    float resonance = 0.707f, driveGain = 1.0f, inputGain = 1.0f;
    float dampingHz = 20000.0f, dampingCoeff = 1.0f, loopState = 0.0f;
};

// "Metallic" / "Robot": the tuning (0 .. 10 over notes 24 .. 108) sets the pitch; a state-variable filter at
// the cutoff, mixed by the response type, sits in the loop; the tone sets the feedback, held below the
// filter's peak so the loop gain stays under 0.99. The second slot is the tone, the third the shape (1/Q),
// or for the shelf types the boost in dB, which also damps the filter.
class AdvancedComb : public CombCore
{
public:
    AdvancedComb();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float tone, float shape, float tuning) override;
    void setTargetPitch(float hz) override;
    void computeCoefficients() override {}
    void setFilterType(FilterType type) override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void processBlock(float* samples, int numSamples) override;

    float getToneAmount() const noexcept { return toneAmount; }
    float getSvfK() const noexcept { return svfK; }

private:
    void clearLoopState() override { svfS1 = svfS2 = 0.0; }
    void updateReadDelay() noexcept;
    std::complex<double> svfResponse(double omegaRatio) const noexcept;
    // The response type's mix folded with the shelf lift: weights of the loop read, lp, bp and hp.
    struct LoopMix
    {
        double read, lp, bp, hp;
    };
    LoopMix loopMix() const noexcept;
    float processWith(float x, const LoopMix& mix) noexcept;

    float inputGain = 1.0f, toneAmount = 0.5f;
    double svfS1 = 0.0, svfS2 = 0.0;
    float svfG = 0.0f, svfK = 0.707f;
    double svfGk = 0.707, svfNorm = 1.0; // g + k and 1 / (g (g + k) + 1), kept from the parameter update
};
