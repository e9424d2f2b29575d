#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

// One power-of-two FFT with its analysis window and its own work memory. The transforms never allocate; an
// object is used by one thread at a time, so every thread that transforms keeps a core of its own (JUCE's
// fallback engine also serialises the callers of one instance behind a spin lock).
class FFTCore
{
public:
    // size is rounded up to a power of two (at least 1); hannWindow false gives a window of ones.
    explicit FFTCore(int size, bool hannWindow = true);

    static int roundUpToPowerOfTwo(int size) noexcept;
    // log2 of a power of two: the order juce::dsp::FFT takes.
    static int orderOf(int powerOfTwo) noexcept;
    // |x| without std::abs's guard against overflow, which costs more than the rest of a frame's analysis:
    // a spectrum value of float audio is nowhere near the range where the squares would overflow.
    static float magnitude(const std::complex<float>& x) noexcept
    {
        return std::sqrt(x.real() * x.real() + x.imag() * x.imag());
    }
    // out[k] = magnitude(x[k]) for k < n, four at a time where the processor has SSE (the same correctly
    // rounded square roots).
    static void magnitudes(const std::complex<float>* x, float* out, int n) noexcept;
    // The periodic Hann window (1 - cos(2 pi i / S)) / 2, not normalised, or ones.
    static void fillWindow(float* window, int size, bool hann) noexcept;

    int getSize() const noexcept { return size; }
    const juce::Array<float>& getWindow() const noexcept { return window; }

    // Forward transform of the first S of count samples (zeros beyond count), optionally windowed. Every
    // frequency is computed: the result holds S complex values, of which 0 .. S/2 are the non-negative ones.
    void forward(const float* input, int count, bool applyWindow) noexcept;
    const std::complex<float>* getResult() const noexcept { return result.data(); }
    // Copies up to count values of the last forward result (never more than S).
    void copyResult(std::complex<float>* destination, int count) const noexcept;

    // Inverse of a real signal's spectrum: the first S/2 + 1 of count values (zeros beyond count) are
    // mirrored as their conjugates, transformed back and scaled by 1/S, so that forward then inverse returns
    // the input. Writes min(outputCount, S) samples.
    void inverse(const std::complex<float>* input, int count, float* output, int outputCount) noexcept;

    // Mel bands of a spectrum along the shared 20 Hz .. 20 kHz mel range: triangular weights over the
    // magnitudes of the first half of the spectrum, one band per 1/bands of the range. A band that covers no
    // spectrum index repeats its left neighbour (0 for band 0). With phases, phases[i] is the argument of
    // the band's weighted complex sum (the array must hold bands values). With logarithmic the stored value
    // is log10 of the sum, floored at 1e-10; a band that is not a number becomes 0 first.
    // It builds a MelFilterBank for the call, so it allocates: a caller that repeats one geometry keeps a
    // bank of its own. Never on the audio thread.
    static void buildMelSpec(const juce::Array<std::complex<float>>& spectrum, float* output, int bands,
                             float sampleRate, juce::Array<float>* phases, bool logarithmic);

private:
    int size;
    juce::dsp::FFT fft;
    juce::Array<float> window;
    std::vector<std::complex<float>> scratch, result;

    JUCE_DECLARE_NON_COPYABLE(FFTCore)
};
