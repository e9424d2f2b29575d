#include "dsp/fft/RealFFT.h"

#include <cmath>

namespace
{
int orderOf(int n) noexcept
{
    int order = 0;
    while ((1 << order) < n)
        ++order;
    return order;
}
} // namespace

RealFFT::RealFFT(int n)
    : size(juce::jmax(4, juce::nextPowerOfTwo(n))), half(size / 2), fft(orderOf(half)), packed((size_t) half),
      transformed((size_t) half), twiddleRe((size_t) half), twiddleIm((size_t) half)
{
    for (int k = 0; k < half; ++k)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) size;
        twiddleRe[(size_t) k] = (float) std::cos(angle);
        twiddleIm[(size_t) k] = (float) std::sin(angle);
    }
}

void RealFFT::forward(const float* input, float* re, float* im) noexcept
{
    for (int i = 0; i < half; ++i)
        packed[(size_t) i] = { input[2 * i], input[2 * i + 1] };
    fft.perform(packed.data(), transformed.data(), false);

    // With z = even + i odd: E[k] = (Z[k] + conj Z[h - k]) / 2 and O[k] = (Z[k] - conj Z[h - k]) / 2i are
    // the spectra of the even and odd samples, and X[k] = E[k] + W^k O[k].
    const auto* z = transformed.data();
    re[0] = z[0].real() + z[0].imag();
    im[0] = 0.0f;
    re[half] = z[0].real() - z[0].imag();
    im[half] = 0.0f;
    for (int k = 1; k < half; ++k)
    {
        const auto a = z[k], b = std::conj(z[half - k]);
        const float eRe = 0.5f * (a.real() + b.real()), eIm = 0.5f * (a.imag() + b.imag());
        // (a - b) / 2i = (Im(a - b) - i Re(a - b)) / 2
        const float oRe = 0.5f * (a.imag() - b.imag()), oIm = -0.5f * (a.real() - b.real());
        const float wRe = twiddleRe[(size_t) k], wIm = twiddleIm[(size_t) k];
        re[k] = eRe + (wRe * oRe - wIm * oIm);
        im[k] = eIm + (wRe * oIm + wIm * oRe);
    }
}

void RealFFT::inverse(const float* re, const float* im, float* output) noexcept
{
    // E[k] = (X[k] + conj X[h - k]) / 2, O[k] = (X[k] - conj X[h - k]) conj(W^k) / 2, Z[k] = E[k] + i O[k].
    for (int k = 0; k < half; ++k)
    {
        const float aRe = re[k], aIm = k == 0 ? 0.0f : im[k];
        const float bRe = re[half - k], bIm = -(k == 0 ? 0.0f : im[half - k]);
        const float eRe = 0.5f * (aRe + bRe), eIm = 0.5f * (aIm + bIm);
        const float dRe = 0.5f * (aRe - bRe), dIm = 0.5f * (aIm - bIm);
        const float wRe = twiddleRe[(size_t) k], wIm = -twiddleIm[(size_t) k];
        const float oRe = dRe * wRe - dIm * wIm, oIm = dRe * wIm + dIm * wRe;
        packed[(size_t) k] = { eRe - oIm, eIm + oRe };
    }
    fft.perform(packed.data(), transformed.data(), true);
    for (int i = 0; i < half; ++i)
    {
        output[2 * i] = transformed[(size_t) i].real();
        output[2 * i + 1] = transformed[(size_t) i].imag();
    }
}
