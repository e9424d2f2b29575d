#include "support/Meters.h"

#include <cmath>

namespace Meters
{
namespace
{
template <typename Visit>
void forEachSample(const juce::AudioBuffer<float>& buffer, int channel, Visit&& visit)
{
    const auto first = channel < 0 ? 0 : channel;
    const auto last = channel < 0 ? buffer.getNumChannels() : juce::jmin(channel + 1, buffer.getNumChannels());
    for (int ch = first; ch < last; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            visit(buffer.getSample(ch, i));
}

// Magnitude of the signal's component at one frequency.
double magnitudeAt(const float* x, int numSamples, double frequency, double sampleRate)
{
    const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        re += static_cast<double>(x[i]) * std::cos(w * i);
        im += static_cast<double>(x[i]) * std::sin(w * i);
    }
    return std::sqrt(re * re + im * im);
}
} // namespace

float rms(const juce::AudioBuffer<float>& buffer, int channel)
{
    double sum = 0.0;
    long count = 0;
    forEachSample(buffer, channel, [&](float x) { sum += static_cast<double>(x) * static_cast<double>(x); ++count; });
    return count == 0 ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

float peak(const juce::AudioBuffer<float>& buffer, int channel)
{
    auto result = 0.0f;
    forEachSample(buffer, channel, [&](float x) { result = std::max(result, std::abs(x)); });
    return result;
}

double gainAt(const float* input, const float* output, int numSamples, double frequency, double sampleRate)
{
    const auto reference = magnitudeAt(input, numSamples, frequency, sampleRate);
    return reference == 0.0 ? 0.0 : magnitudeAt(output, numSamples, frequency, sampleRate) / reference;
}

double gainInDecibelsAt(const float* input, const float* output, int numSamples, double frequency, double sampleRate)
{
    return 20.0 * std::log10(gainAt(input, output, numSamples, frequency, sampleRate));
}

SampleHealth& SampleHealth::operator+=(const SampleHealth& other)
{
    nans += other.nans;
    infinities += other.infinities;
    subnormals += other.subnormals;
    return *this;
}

SampleHealth health(const juce::AudioBuffer<float>& buffer)
{
    SampleHealth h;
    forEachSample(buffer, -1, [&](float x) {
        switch (std::fpclassify(x))
        {
            case FP_NAN: ++h.nans; break;
            case FP_INFINITE: ++h.infinities; break;
            case FP_SUBNORMAL: ++h.subnormals; break;
            default: break;
        }
    });
    return h;
}
} // namespace Meters
