#include "dsp/fft/RealFFTCore.h"

#include "dsp/fft/FFTCore.h"

#include <algorithm>
#include <cmath>

namespace
{
int orderOf(int powerOfTwo) noexcept
{
    int order = 0;
    while ((1 << order) < powerOfTwo)
        ++order;
    return order;
}
} // namespace

RealFFTCore::RealFFTCore(int requestedSize, bool hannWindow)
    : size(FFTCore::roundUpToPowerOfTwo(requestedSize)), half(size / 2), fft(orderOf(juce::jmax(1, half))),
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

    for (int i = 0; i < half; ++i)
        packed[(size_t) i] = { sample(2 * i), sample(2 * i + 1) };
    fft.perform(packed.data(), transformed.data(), false);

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
