/*
 * Runs power-of-two transforms on buffers allocated at construction, with helpers for windows,
 * magnitudes and mel bands. forward and inverse both load scratch and transform it into result, so
 * each call replaces the values the one before left there. Counts are clamped to the transform
 * size, and input that falls short is filled up with zeros.
 */
#include "dsp/fft/FFTCore.h"

#include "dsp/fft/MelFilterBank.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOREL_FFT_SSE 1
#else
#define VANTOREL_FFT_SSE 0
#endif

int FFTCore::orderOf(int powerOfTwo) noexcept
{
    int order = 0;
    while ((1 << order) < powerOfTwo)
        ++order;
    return order;
}

// size is declared first and so is rounded before the other members use it: a request for 1000
// gives 1024 points and order 10.
FFTCore::FFTCore(int requestedSize, bool hannWindow)
    : size(roundUpToPowerOfTwo(requestedSize)), fft(orderOf(size)), scratch((size_t) size), result((size_t) size)
{
    window.resize(size);
    fillWindow(window.getRawDataPointer(), size, hannWindow);
}

// Zero and negative requests give 1.
int FFTCore::roundUpToPowerOfTwo(int requested) noexcept
{
    // 2^30 is the largest power of two an int holds; no transform comes near it.
    int rounded = 1;
    while (rounded < requested && rounded < (1 << 30))
        rounded <<= 1;
    return rounded;
}

void FFTCore::magnitudes(const std::complex<float>* x, float* out, int n) noexcept
{
    int k = 0;
#if VANTOREL_FFT_SSE
    // A complex<float> is laid out as two floats, real first.
    const float* values = reinterpret_cast<const float*>(x);
    for (; k + 4 <= n; k += 4)
    {
        const __m128 low = _mm_loadu_ps(values + 2 * k), high = _mm_loadu_ps(values + 2 * k + 4);
        // low holds r0 i0 r1 i1 and high r2 i2 r3 i3; the two shuffles sort them into r0 r1 r2 r3
        // and i0 i1 i2 i3.
        const __m128 re = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(out + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    }
#endif
    // Takes what is left over: of 10 values the vector loop does 8 and this one 2, or all 10
    // without SSE.
    for (; k < n; ++k)
        out[k] = magnitude(x[k]);
}

void FFTCore::fillWindow(float* w, int n, bool hann) noexcept
{
    constexpr float twoPi = 6.2831855f;
    for (int i = 0; i < n; ++i)
        w[i] = hann ? (1.0f - std::cos(twoPi * (float) i / (float) n)) * 0.5f : 1.0f;
}

// JUCE's real-only transforms do exactly this, but from 32768 points on they take their scratch from the
// heap; the complex transform on our own scratch gives the same values without it.
void FFTCore::forward(const float* input, int count, bool applyWindow) noexcept
{
    const int n = juce::jlimit(0, size, count);
    const float* w = window.begin();
    for (int i = 0; i < n; ++i)
        scratch[(size_t) i] = { applyWindow ? input[i] * w[i] : input[i], 0.0f };
    // scratch still holds the last transform's values, so the rest has to be cleared.
    for (int i = n; i < size; ++i)
        scratch[(size_t) i] = {};
    fft.perform(scratch.data(), result.data(), false);
}

void FFTCore::copyResult(std::complex<float>* destination, int count) const noexcept
{
    std::copy_n(result.begin(), juce::jlimit(0, size, count), destination);
}

void FFTCore::inverse(const std::complex<float>* input, int count, float* output, int outputCount) noexcept
{
    const int n = juce::jlimit(0, size, count);
    std::copy_n(input, n, scratch.begin());
    std::fill(scratch.begin() + n, scratch.end(), std::complex<float>());
    // Overwrites whatever the input held in the upper half: with 8 points, index 5 takes the
    // conjugate of 3, 6 of 2 and 7 of 1. A size of 1 is left out because index 0 would read index
    // 1, past the end.
    for (int i = size / 2; i < size && size > 1; ++i)
        scratch[(size_t) i] = std::conj(scratch[(size_t) (size - i)]);
    fft.perform(scratch.data(), result.data(), true);
    const int m = juce::jlimit(0, size, outputCount);
    for (int i = 0; i < m; ++i)
        output[i] = result[(size_t) i].real();
}

void FFTCore::buildMelSpec(const juce::Array<std::complex<float>>& spectrum, float* output, int bands, float sampleRate,
                           juce::Array<float>* phases, bool logarithmic)
{
    if (bands <= 0 || output == nullptr)
        return;
    MelFilterBank bank;
    bank.prepare(spectrum.size(), bands, sampleRate);
    bank.apply(spectrum.begin(), output, phases, logarithmic);
}
