#pragma once

#include "support/EffectHarness.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

// Long signals run through an effect block by block, and the spectral measures the STFT effects' tests share.
namespace StftTestSupport
{
struct Stereo
{
    std::vector<float> left, right;
};

inline std::vector<float> noise(int length, juce::int64 seed, float amplitude = 0.5f)
{
    juce::Random random(seed);
    std::vector<float> x((size_t) length);
    for (auto& v : x)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

// Feeds left/right through the harness in blocks whose lengths cycle through the pattern. With direct, the
// effect's own block operation runs without the pipeline around it (whose fades after preparation would
// blend in the dry input), and without the harness's checks.
inline Stereo run(EffectHarness& harness, const std::vector<float>& left, const std::vector<float>& right,
                  const std::vector<int>& pattern, InternalPlugin* direct = nullptr)
{
    juce::MidiBuffer midi;
    Stereo out { std::vector<float>(left.size()), std::vector<float>(left.size()) };
    size_t position = 0;
    for (size_t b = 0; position < left.size(); ++b)
    {
        const int n = (int) juce::jmin((size_t) pattern[b % pattern.size()], left.size() - position);
        auto& buffer = harness.getBuffer();
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample(0, i, left[position + (size_t) i]);
            buffer.setSample(1, i, right[position + (size_t) i]);
        }
        if (direct != nullptr)
            direct->processBlock_internal(buffer, midi);
        else
            harness.processBlock(n);
        for (int i = 0; i < n; ++i)
        {
            out.left[position + (size_t) i] = buffer.getSample(0, i);
            out.right[position + (size_t) i] = buffer.getSample(1, i);
        }
        position += (size_t) n;
    }
    return out;
}

// Averaged spectra of Hann frames of 2^order samples from `from` on (half overlap): the power of each
// channel and their cross-spectrum per bin.
struct Spectra
{
    std::vector<double> powerA, powerB;
    std::vector<std::complex<double>> cross;
    double binHz = 0.0;

    // Over the bins from lowHz to highHz: the band-averaged magnitude ratio B/A in dB, and the correlation
    // of the two channels band-passed to it.
    double levelDifferenceDb(double lowHz, double highHz) const
    {
        double a = 0.0, b = 0.0;
        forBand(lowHz, highHz, [&](size_t k) {
            a += powerA[k];
            b += powerB[k];
        });
        return 10.0 * std::log10(b / a);
    }
    double correlation(double lowHz, double highHz) const
    {
        double a = 0.0, b = 0.0, c = 0.0;
        forBand(lowHz, highHz, [&](size_t k) {
            a += powerA[k];
            b += powerB[k];
            c += cross[k].real();
        });
        return c / std::sqrt(a * b);
    }
    void forBand(double lowHz, double highHz, const std::function<void(size_t)>& f) const
    {
        for (size_t k = 0; k < powerA.size(); ++k)
            if ((double) k * binHz >= lowHz && (double) k * binHz <= highHz)
                f(k);
    }
};

inline Spectra spectra(const std::vector<float>& a, const std::vector<float>& b, size_t from, int order,
                       double sampleRate)
{
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    Spectra s;
    s.binHz = sampleRate / size;
    s.powerA.assign((size_t) size / 2, 0.0);
    s.powerB.assign((size_t) size / 2, 0.0);
    s.cross.assign((size_t) size / 2, {});
    std::vector<std::complex<float>> fa((size_t) size), fb((size_t) size), ta((size_t) size), tb((size_t) size);
    for (size_t start = from; start + (size_t) size <= a.size(); start += (size_t) size / 2)
    {
        for (int i = 0; i < size; ++i)
        {
            const auto w = (float) (0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / size));
            ta[(size_t) i] = { w * a[start + (size_t) i], 0.0f };
            tb[(size_t) i] = { w * b[start + (size_t) i], 0.0f };
        }
        fft.perform(ta.data(), fa.data(), false);
        fft.perform(tb.data(), fb.data(), false);
        for (size_t k = 0; k < (size_t) size / 2; ++k)
        {
            const std::complex<double> x(fa[k]), y(fb[k]);
            s.powerA[k] += std::norm(x);
            s.powerB[k] += std::norm(y);
            s.cross[k] += x * std::conj(y);
        }
    }
    return s;
}

// The magnitudes of one rectangular-window DFT of y[from, from + size).
inline std::vector<double> magnitudes(const std::vector<float>& y, size_t from, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<std::complex<float>> t((size_t) size), f((size_t) size);
    for (int i = 0; i < size; ++i)
        t[(size_t) i] = { y[from + (size_t) i], 0.0f };
    fft.perform(t.data(), f.data(), false);
    std::vector<double> m((size_t) size / 2);
    for (size_t k = 0; k < m.size(); ++k)
        m[k] = std::abs(std::complex<double>(f[k]));
    return m;
}
} // namespace StftTestSupport
