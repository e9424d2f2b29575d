#pragma once

#include <cmath>

// One second-order state-variable section with trapezoidal integration and Butterworth damping, giving its
// low-pass and high-pass outputs at once; two in series make one side of a 4th-order Linkwitz-Riley
// crossover. States are kept per channel (0 left, 1 right).
class CrossoverStage
{
public:
    static constexpr float damping = 1.4142135f;

    void setSampleRate(double rate) noexcept { sampleRate = rate; }
    double getSampleRate() const noexcept { return sampleRate; }

    void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0f; }

    // The integrator gain for a corner frequency, which is kept below 0.45 of the rate (and at least
    // 20 Hz) so the section stays stable whatever the parameters ask.
    void setFrequency(float hz) noexcept { setCoefficient(coefficientFor(hz)); }
    float coefficientFor(float hz) const noexcept
    {
        const double limit = sampleRate * 0.45 > 20.0 ? sampleRate * 0.45 : 20.0;
        const double f = (double) hz < limit ? (double) hz : limit;
        return std::tan((float) (3.14159265358979323846 * f / sampleRate)); // single precision suffices
    }
    // Stages at one rate and frequency share one tangent.
    void setCoefficient(float newG) noexcept
    {
        g = newG;
        gPlusDamping = g + damping;
        norm = 1.0f / (1.0f + g * damping + g * g);
    }
    // A stage at the same frequency takes the other's coefficients as they are, without a division.
    void copyCoefficient(const CrossoverStage& other) noexcept
    {
        g = other.g;
        gPlusDamping = other.gPlusDamping;
        norm = other.norm;
    }
    float getCoefficient() const noexcept { return g; }

    struct Outputs
    {
        float lp, hp;
    };

    Outputs process(float x, int channel) noexcept
    {
        float& a = s1[channel];
        float& b = s2[channel];
        const float hp = (x - gPlusDamping * a - b) * norm;
        const float bp = g * hp + a;
        const float lp = g * bp + b;
        a = g * hp + bp;
        b = g * bp + lp;
        return { lp, hp };
    }

    // The section as a second-order all-pass (x - 2 k bp): the phase of a Linkwitz-Riley pair at the same
    // frequency, with unit magnitude.
    float processAllpass(float x, int channel) noexcept
    {
        float& a = s1[channel];
        float& b = s2[channel];
        const float hp = (x - gPlusDamping * a - b) * norm;
        const float bp = g * hp + a;
        const float lp = g * bp + b;
        a = g * hp + bp;
        b = g * bp + lp;
        return x - 2.0f * damping * bp;
    }

    // A state left by a non-finite input would latch; such a state restarts from silence.
    void flushNonFinite() noexcept
    {
        for (int c = 0; c < 2; ++c)
            if (! std::isfinite(s1[c]) || ! std::isfinite(s2[c]))
                s1[c] = s2[c] = 0.0f;
    }

    float getState(int channel, int which) const noexcept { return which == 0 ? s1[channel] : s2[channel]; }

private:
    double sampleRate = 44100.0;
    float g = 0.0f, gPlusDamping = damping, norm = 1.0f;
    float s1[2] {}, s2[2] {};
};
