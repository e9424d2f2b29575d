#pragma once

#include <cmath>
#include <vector>

// Signal makers and meters for DSP tests (header-only, so that the benchmarks can measure the same way).
namespace SignalMeters
{
inline std::vector<float> sine(double frequency, double sampleRate, int length, double amplitude = 1.0,
                               double phase = 0.0)
{
    std::vector<float> out((size_t) length);
    const double w = 2.0 * M_PI * frequency / sampleRate;
    for (int n = 0; n < length; ++n)
        out[(size_t) n] = (float) (amplitude * std::sin(w * n + phase));
    return out;
}

struct SineFit
{
    double amplitude = 0.0;      // of the component at the fitted frequency
    double residualEnergy = 0.0; // everything else, summed over the samples
    double totalEnergy = 0.0;

    // Energy outside the fitted tone relative to the tone, in dB (the alias and distortion level).
    double residualDb() const
    {
        const double tone = totalEnergy - residualEnergy;
        return 10.0 * std::log10(std::max(residualEnergy, 1e-30) / std::max(tone, 1e-30));
    }
};

// Least-squares fit of a sine and a cosine at a known frequency (cycles per sample) to x[start, start+count).
inline SineFit fitSine(const float* x, int count, double cyclesPerSample)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0, xx = 0;
    const double w = 2.0 * M_PI * cyclesPerSample;
    for (int n = 0; n < count; ++n)
    {
        const double s = std::sin(w * n), c = std::cos(w * n), v = (double) x[n];
        ss += s * s; cc += c * c; sc += s * c; xs += v * s; xc += v * c; xx += v * v;
    }

    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;

    double residual = 0;
    for (int n = 0; n < count; ++n)
    {
        const double e = (double) x[n] - (a * std::sin(w * n) + b * std::cos(w * n));
        residual += e * e;
    }
    return { std::sqrt(a * a + b * b), residual, xx };
}

// Gain in dB of a tone of known frequency in `out` relative to an input tone of amplitude `inputAmplitude`.
inline double gainDbAt(const float* out, int count, double cyclesPerSample, double inputAmplitude = 1.0)
{
    return 20.0 * std::log10(std::max(fitSine(out, count, cyclesPerSample).amplitude, 1e-30) / inputAmplitude);
}

inline double energy(const float* x, int count)
{
    double e = 0;
    for (int n = 0; n < count; ++n)
        e += (double) x[n] * (double) x[n];
    return e;
}
} // namespace SignalMeters
