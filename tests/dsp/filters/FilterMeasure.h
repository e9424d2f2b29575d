#pragma once

#include "dsp/filters/CreativeFilter.h"

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

// Signal makers and meters for the filter tests.
namespace FilterMeasure
{
inline std::vector<float> sine(double frequency, double sampleRate, int length, float amplitude = 1.0f)
{
    std::vector<float> s((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return s;
}

// Amplitude of one frequency in the tail of a signal, over a window of whole cycles.
inline double toneAmplitude(const std::vector<float>& y, double frequency, double sampleRate, double windowSeconds)
{
    const auto cycles = std::max(1.0, std::round(windowSeconds * frequency));
    const auto window = (size_t) std::lround(cycles * sampleRate / frequency);
    std::complex<double> sum;
    const size_t start = y.size() - window;
    for (size_t i = start; i < y.size(); ++i)
        sum += (double) y[i] * std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate);
    return 2.0 * std::abs(sum) / (double) window;
}

inline double toDb(double gain) { return 20.0 * std::log10(std::max(gain, 1e-12)); }

// Steady-state gain in dB of a mono processor fed a sine (unit amplitude unless given) in blocks.
inline double sineGainDb(const std::function<void(float*, int)>& processBlock, double frequency, double sampleRate,
                         int blockSize = 512, float amplitude = 1.0f)
{
    auto y = sine(frequency, sampleRate, (int) (0.75 * sampleRate), amplitude);
    for (size_t pos = 0; pos < y.size(); pos += (size_t) blockSize)
        processBlock(y.data() + pos, (int) std::min((size_t) blockSize, y.size() - pos));
    return toDb(toneAmplitude(y, frequency, sampleRate, 0.4) / (double) amplitude);
}

// The same for a single topology instance, sample by sample.
inline double topologyGainDb(FilterTopology& t, double frequency, double sampleRate, float amplitude = 1.0f)
{
    return sineGainDb([&t](float* s, int n) { t.processBlock(s, n); }, frequency, sampleRate, 512, amplitude);
}

// A topology prepared and set up the way the creative filter sets up a new instance.
inline std::unique_ptr<FilterTopology> makeTopology(int topology, double sampleRate, int filterType, float cutoff,
                                                   float resonance, float drive, float order)
{
    auto t = CreativeFilter::createTopology(topology);
    t->prepare({ sampleRate, 512, 1 });
    t->reset();
    t->setFilterType((FilterType) filterType);
    t->forceFullUpdate();
    t->setFilterParams(cutoff, resonance, drive, order);
    return t;
}

inline double drawnDb(const FilterTopology& t, double frequency, double sampleRate)
{
    return toDb(t.getMagnitudeForFrequency((float) frequency, (float) sampleRate));
}

// A creative filter prepared with its ramps on the targets.
struct PreparedFilter
{
    PreparedFilter(double sampleRate, int filterType, float cutoff, float resonance, float drive, float order,
                   int blockSize = 512, int channels = 2)
        : rate(sampleRate)
    {
        filter.setFilterType((FilterType) filterType);
        filter.setCutoff(cutoff);
        filter.setResonance(resonance);
        filter.setDrive(drive);
        filter.setOrder(order);
        filter.prepare({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    }

    double monoGainDb(double frequency, float amplitude = 1.0f)
    {
        return sineGainDb([this](float* s, int n) { filter.processMono(s, n); }, frequency, rate, 512, amplitude);
    }

    double rate;
    CreativeFilter filter;
};

inline float maxStep(const float* y, int n, float previous)
{
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        worst = std::max(worst, std::abs(y[i] - previous));
        previous = y[i];
    }
    return worst;
}
} // namespace FilterMeasure
