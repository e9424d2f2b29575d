#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// The frequency of the strongest spectral line of a signal between two frequencies, from a zero-padded FFT of
// 2^17 points with a parabolic fit around the strongest bin. An impulse response read this way is the filter's
// white-noise spectrum without the noise.
inline double spectralPeakHz(const std::vector<float>& signal, double sampleRate, double lowHz, double highHz)
{
    constexpr int order = 17, size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> data(2 * (size_t) size, 0.0f);
    std::copy_n(signal.begin(), std::min(signal.size(), (size_t) size), data.begin());
    fft.performFrequencyOnlyForwardTransform(data.data());

    const double binHz = sampleRate / size;
    const int first = std::max(1, (int) (lowHz / binHz)), last = std::min(size / 2 - 2, (int) (highHz / binHz) + 1);
    int best = first;
    for (int i = first; i <= last; ++i)
        if (data[(size_t) i] > data[(size_t) best])
            best = i;

    const double a = data[(size_t) best - 1], b = data[(size_t) best], c = data[(size_t) best + 1];
    const double denominator = a - 2.0 * b + c;
    const double shift = std::abs(denominator) > 1e-30 ? 0.5 * (a - c) / denominator : 0.0;
    return ((double) best + shift) * binHz;
}

// The impulse response of a processor, one sample at a time.
template <typename Process>
std::vector<float> impulseResponse(Process&& process, int length, float amplitude = 1.0f)
{
    std::vector<float> y((size_t) length);
    for (int i = 0; i < length; ++i)
        y[(size_t) i] = process(i == 0 ? amplitude : 0.0f);
    return y;
}
