#pragma once

#include <cmath>

#if defined(__GNUC__) && defined(__SSE2__)
#include <xmmintrin.h>
#define VANTOREL_CROSSOVER_PAIRS 1
#else
#define VANTOREL_CROSSOVER_PAIRS 0
#endif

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

#if VANTOREL_CROSSOVER_PAIRS
    // Both channels at once, the left in lane 0 and the right in lane 1 of one register: each lane's
    // arithmetic is process's, in the same order and precision, so one pass of pairs gives what a pass of
    // process per channel gives.
    struct PairCoefficients
    {
        __m128 g, gPlusDamping, norm;
    };
    struct PairStates
    {
        __m128 a, b;
    };
    struct PairOutputs
    {
        __m128 lp, hp;
    };
    PairCoefficients pairCoefficients() const noexcept
    {
        return { _mm_set1_ps(g), _mm_set1_ps(gPlusDamping), _mm_set1_ps(norm) };
    }
    PairStates loadStates() const noexcept
    {
        return { _mm_setr_ps(s1[0], s1[1], 0.0f, 0.0f), _mm_setr_ps(s2[0], s2[1], 0.0f, 0.0f) };
    }
    void storeStates(PairStates states) noexcept
    {
        alignas(16) float a[4], b[4];
        _mm_store_ps(a, states.a);
        _mm_store_ps(b, states.b);
        s1[0] = a[0];
        s1[1] = a[1];
        s2[0] = b[0];
        s2[1] = b[1];
    }
    static PairOutputs processPair(__m128 x, const PairCoefficients& k, PairStates& s) noexcept
    {
        const __m128 hp = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k.gPlusDamping, s.a)), s.b), k.norm);
        const __m128 bp = _mm_add_ps(_mm_mul_ps(k.g, hp), s.a);
        const __m128 lp = _mm_add_ps(_mm_mul_ps(k.g, bp), s.b);
        s.a = _mm_add_ps(_mm_mul_ps(k.g, hp), bp);
        s.b = _mm_add_ps(_mm_mul_ps(k.g, bp), lp);
        return { lp, hp };
    }
#endif

private:
    double sampleRate = 44100.0;
    float g = 0.0f, gPlusDamping = damping, norm = 1.0f;
    float s1[2] {}, s2[2] {};
};
