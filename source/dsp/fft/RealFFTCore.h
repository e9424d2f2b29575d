#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

// The forward transform of a real signal through a complex transform of half its size: the even samples go
// in as real parts and the odd ones as imaginary parts, and one pass over the result separates the two
// half-size spectra and joins them. Half the work of a complex transform of the full size (which is what
// JUCE's real-only transform runs), with the same values up to float rounding. Never allocates after
// construction; one thread at a time.
class RealFFTCore
{
public:
    // size is rounded up to a power of two (at least 1); hannWindow false gives a window of ones.
    explicit RealFFTCore(int size, bool hannWindow = true);

    int getSize() const noexcept { return size; }

    // Spectrum of the first S of count samples (zeros beyond count), optionally windowed, into the first
    // min(destinationCount, S) values of destination: 0 .. S/2 computed, the values above S/2 the
    // conjugates of their mirrors, as the transform of a real signal has them.
    void forward(const float* input, int count, bool applyWindow, std::complex<float>* destination,
                 int destinationCount) noexcept;

private:
    // The spectrum of the transformed packed samples into all S values of destination.
    void joinPairs(std::complex<float>* destination) const noexcept;

    const int size, half;
    juce::dsp::FFT fft;
    std::vector<float> window;
    std::vector<std::complex<float>> packed, transformed, twiddles;

    JUCE_DECLARE_NON_COPYABLE(RealFFTCore)
};
