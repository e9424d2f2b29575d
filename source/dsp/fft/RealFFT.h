#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The transform of a real signal of size N (a power of two, at least 4) both ways, through a complex
// transform of half the size: the even samples go in as real parts and the odd ones as imaginary parts, and
// one pass separates (or, backwards, joins) the two half-size spectra. Half the work of JUCE's real-only
// transform, which runs a complex transform of the full size. Spectra are the bins 0 .. N/2 in separate real
// and imaginary arrays, so that products of spectra vectorise. Never allocates after construction; one
// thread at a time.
class RealFFT
{
public:
    explicit RealFFT(int size);

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return half + 1; }

    // The N/2 + 1 bins of the N samples of input.
    void forward(const float* input, float* re, float* im) noexcept;
    // The N samples whose bins are re and im (the imaginary parts of bins 0 and N/2 are taken as zero).
    void inverse(const float* re, const float* im, float* output) noexcept;

private:
    const int size, half;
    juce::dsp::FFT fft;
    std::vector<juce::dsp::Complex<float>> packed, transformed;
    std::vector<float> twiddleRe, twiddleIm; // exp(-2 pi i k / N), k = 0 .. N/2 - 1
};
