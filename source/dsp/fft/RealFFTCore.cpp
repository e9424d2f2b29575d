#include "dsp/fft/RealFFTCore.h"

#include "dsp/fft/FFTCore.h"

#include <algorithm>
#include <cmath>

RealFFTCore::RealFFTCore(int requestedSize, bool hannWindow)
    : size(FFTCore::roundUpToPowerOfTwo(requestedSize)), half(size / 2), fft(FFTCore::orderOf(juce::jmax(1, half))),
      window((size_t) size), packed((size_t) juce::jmax(1, half)), transformed((size_t) juce::jmax(1, half)),
      twiddles((size_t) juce::jmax(1, half))
{
    FFTCore::fillWindow(window.data(), size, hannWindow);
    for (int k = 0; k < half; ++k)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) size;
        twiddles[(size_t) k] = { (float) std::cos(angle), (float) std::sin(angle) };
    }
}

void RealFFTCore::forward(const float* input, int count, bool applyWindow, std::complex<float>* destination,
                          int destinationCount) noexcept
{
    const int n = juce::jlimit(0, size, count);
    const int out = juce::jlimit(0, size, destinationCount);
    if (destination == nullptr || out == 0)
        return;
    const auto sample = [&](int i) { return i < n ? (applyWindow ? input[i] * window[(size_t) i] : input[i]) : 0.0f; };
    if (size == 1)
    {
        destination[0] = { sample(0), 0.0f };
        return;
    }

    if (n == size)
    {
        const float* w = window.data();
        for (int i = 0; i < half; ++i)
            packed[(size_t) i] = applyWindow
                                     ? std::complex<float>(input[2 * i] * w[2 * i], input[2 * i + 1] * w[2 * i + 1])
                                     : std::complex<float>(input[2 * i], input[2 * i + 1]);
    }
    else
    {
        for (int i = 0; i < half; ++i)
            packed[(size_t) i] = { sample(2 * i), sample(2 * i + 1) };
    }
    fft.perform(packed.data(), transformed.data(), false);
    if (out == size)
    {
        joinPairs(destination);
        return;
    }

    // With z = even + i odd, E[k] = (Z[k] + conj Z[h - k]) / 2 and O[k] = (Z[k] - conj Z[h - k]) / 2i are
    // the spectra of the even and odd samples, and X[k] = E[k] + W^k O[k] with W = exp(-2 pi i / S).
    const auto* z = transformed.data();
    const std::complex<float> dc = z[0];
    destination[0] = { dc.real() + dc.imag(), 0.0f };
    if (half < out)
        destination[half] = { dc.real() - dc.imag(), 0.0f };
    const int last = juce::jmin(half - 1, out - 1);
    for (int k = 1; k <= last; ++k)
    {
        const std::complex<float> a = z[k];
        const std::complex<float> b = std::conj(z[half - k]);
        const std::complex<float> even = 0.5f * (a + b);
        const std::complex<float> difference = 0.5f * (a - b);
        const std::complex<float> odd { difference.imag(), -difference.real() };
        const std::complex<float> w = twiddles[(size_t) k];
        const std::complex<float> turned { w.real() * odd.real() - w.imag() * odd.imag(),
                                           w.real() * odd.imag() + w.imag() * odd.real() };
        destination[k] = even + turned;
    }
    for (int k = half + 1; k < out; ++k)
        destination[k] = std::conj(destination[size - k]);
}

// k and h - k at once: with D = Z[k] - conj Z[h - k] and T = W^k D / 2i, X[k] = E + T and X[h - k] =
// conj(E - T), since E and the odd part of h - k are the conjugates of those of k and W^(h-k) = -conj W^k.
// Every value of Z is read once, and the mirrored upper half is written on the way.
void RealFFTCore::joinPairs(std::complex<float>* destination) const noexcept
{
    const auto* z = transformed.data();
    const std::complex<float> dc = z[0];
    destination[0] = { dc.real() + dc.imag(), 0.0f };
    destination[half] = { dc.real() - dc.imag(), 0.0f };
    for (int k = 1; k <= half / 2; ++k)
    {
        const int m = half - k;
        const float ar = z[k].real(), ai = z[k].imag(), br = z[m].real(), bi = z[m].imag();
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float oddR = 0.5f * (ai + bi), oddI = -0.5f * (ar - br);
        const float wr = twiddles[(size_t) k].real(), wi = twiddles[(size_t) k].imag();
        const float tr = wr * oddR - wi * oddI, ti = wr * oddI + wi * oddR;
        destination[k] = { er + tr, ei + ti };
        destination[size - k] = { er + tr, -(ei + ti) };
        if (m != k)
        {
            destination[m] = { er - tr, ti - ei };
            destination[size - m] = { er - tr, ei - ti };
        }
    }
}
