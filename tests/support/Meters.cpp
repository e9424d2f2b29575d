/*
 * Turns arrays of samples into levels, tone gains, fit residuals, spectra and playback speeds.
 * Whole-buffer figures run through one shared sample visitor, while the tone measurements
 * correlate the signal with a sine and cosine, either directly or by solving for their
 * best-fitting mix. The sine gain test joins these parts: it generates a tone, has the caller's
 * processor overwrite it block by block, then measures the tail. Nothing is kept between calls, so
 * calls may come in any order.
 */
#include "support/Meters.h"

#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace Meters
{
namespace
{
template <typename Visit>
void forEachSample(const juce::AudioBuffer<float>& buffer, int channel, Visit&& visit)
{
    const auto first = channel < 0 ? 0 : channel;
    // A channel past the end gives an empty range, not a bad read: channel 2 of a stereo buffer
    // runs from 2 to min(3, 2) = 2, so nothing is visited.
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
    // Not scaled by length: a sine of amplitude A over N samples in whole periods gives about A *
    // N / 2. That factor cancels when gainAt divides two results of equal length.
    return std::sqrt(re * re + im * im);
}
} // namespace

float rms(const juce::AudioBuffer<float>& buffer, int channel)
{
    double sum = 0.0;
    long count = 0;
    forEachSample(buffer, channel, [&](float x) {
        sum += static_cast<double>(x) * static_cast<double>(x);
        ++count;
    });
    // With no samples visited the mean would be 0 / 0, so an empty selection reads as silence.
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
    // A reference of exactly zero has no defined ratio and reports a gain of 0.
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
        // Zero has a class of its own and falls to default, so digital silence does not count as
        // subnormal.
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
double SineFit::residualDb() const
{
    // The fit splits the energy in two, so the tone's share is the total less the residual. A
    // total of 1 with a residual of 0.01 gives 0.01 / 0.99, about -20 dB. The floors keep the
    // logarithm finite; silence puts both at the floor and reads 0 dB.
    const double tone = totalEnergy - residualEnergy;
    return 10.0 * std::log10(std::max(residualEnergy, 1e-30) / std::max(tone, 1e-30));
}

SineFit fitSine(const float* x, int count, double cyclesPerSample)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0, xx = 0;
    const double w = juce::MathConstants<double>::twoPi * cyclesPerSample;
    for (int n = 0; n < count; ++n)
    {
        const double s = std::sin(w * n), c = std::cos(w * n), v = (double) x[n];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += v * s;
        xc += v * c;
        xx += v * v;
    }

    // Solves the two normal equations by Cramer's rule. The cross term sc keeps the result right
    // when the samples don't span whole cycles. det vanishes at 0 or 0.5 cycles per sample, where
    // the sine is zero at each sample, so the frequency must stay away from those and count must
    // be at least 2.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;

    double residual = 0;
    for (int n = 0; n < count; ++n)
    {
        const double e = (double) x[n] - (a * std::sin(w * n) + b * std::cos(w * n));
        residual += e * e;
    }
    // The root of the squares makes the amplitude independent of phase: a = 3 and b = 4 give 5.
    return { std::sqrt(a * a + b * b), residual, xx };
}

double gainDbAt(const float* out, int count, double cyclesPerSample, double inputAmplitude)
{
    return 20.0 * std::log10(std::max(fitSine(out, count, cyclesPerSample).amplitude, 1e-30) / inputAmplitude);
}

double energy(const float* x, int count)
{
    double e = 0;
    for (int n = 0; n < count; ++n)
        e += (double) x[n] * (double) x[n];
    return e;
}

double toneAmplitude(const std::vector<float>& y, double frequency, double sampleRate, double windowSeconds)
{
    // Whole cycles keep other parts of the sum from leaking into the result. At 48 kHz, 0.4 s of
    // 1000 Hz is 400 cycles, or 19200 samples; a window shorter than half a cycle is raised to one
    // cycle.
    const auto cycles = std::max(1.0, std::round(windowSeconds * frequency));
    const auto window = (size_t) std::lround(cycles * sampleRate / frequency);
    std::complex<double> sum;
    // y must hold at least window samples, because this subtraction is unsigned.
    const size_t start = y.size() - window;
    for (size_t i = start; i < y.size(); ++i)
        sum += (double) y[i]
               * std::polar(1.0, -juce::MathConstants<double>::twoPi * frequency * (double) i / sampleRate);
    // A sine of amplitude A sums to A * window / 2, hence the factor 2.
    return 2.0 * std::abs(sum) / (double) window;
}

double toDb(double gain) { return 20.0 * std::log10(std::max(gain, 1e-12)); }

double sineGainDb(const std::function<void(float*, int)>& processBlock, double frequency, double sampleRate,
                  int blockSize, float amplitude)
{
    // Only the last 0.4 s or so of the 0.75 s is measured, which leaves the processor about 0.35 s
    // to settle.
    auto y = Signals::sine(frequency, sampleRate, (int) (0.75 * sampleRate), amplitude);
    for (size_t pos = 0; pos < y.size(); pos += (size_t) blockSize)
        processBlock(y.data() + pos, (int) std::min((size_t) blockSize, y.size() - pos));
    return toDb(toneAmplitude(y, frequency, sampleRate, 0.4) / (double) amplitude);
}

// Passing the last sample of the preceding block as previous also catches a jump at the block
// boundary.
float maxStep(const float* y, int n, float previous)
{
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        worst = std::max(worst, std::abs(y[i] - previous));
        previous = y[i];
    }
    return worst;
}
std::vector<double> quadratureSpeed(const float* left, const float* right, int numSamples, double sampleRate,
                                    double toneHz, double windowSeconds)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const int window = juce::jmax(1, static_cast<int>(std::lround(windowSeconds * sampleRate)));
    // Uses the rounded window, not windowSeconds, so rounding doesn't bias the speed: 1 ms at 44.1
    // kHz is 44 samples.
    const double nominalAdvance = twoPi * toneHz * static_cast<double>(window) / sampleRate;

    std::vector<double> speeds;
    if (numSamples < 1)
        return speeds;

    // The phase unwrapped sample by sample: a tone below a quarter of the rate moves less than pi per sample.
    double previous = std::atan2(static_cast<double>(left[0]), static_cast<double>(right[0]));
    double unwrapped = 0.0, windowStart = 0.0;
    for (int i = 1; i < numSamples; ++i)
    {
        const double angle = std::atan2(static_cast<double>(left[i]), static_cast<double>(right[i]));
        // The remainder takes the short way round the circle: from 3.1 to -3.1 is a step of
        // +0.083, not -6.2. Backward motion stays negative, and so does its speed.
        unwrapped += std::remainder(angle - previous, twoPi);
        previous = angle;
        if (i % window == 0)
        {
            // The first value needs window + 1 samples, since it spans window steps; an unfinished
            // window at the end is dropped.
            speeds.push_back((unwrapped - windowStart) / nominalAdvance);
            windowStart = unwrapped;
        }
    }
    return speeds;
}

std::vector<double> meanPowerSpectrum(const std::vector<float>& y, int order, size_t from)
{
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    juce::dsp::WindowingFunction<float> hann((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power((size_t) size / 2, 0.0);
    // The transform works in place and needs twice the frame length. It leaves its output there,
    // so the frame is cleared before each use.
    std::vector<float> frame(2 * (size_t) size);
    for (size_t start = from; start + (size_t) size <= y.size(); start += (size_t) size / 2)
    {
        std::fill(frame.begin(), frame.end(), 0.0f);
        std::copy(y.begin() + (long) start, y.begin() + (long) (start + (size_t) size), frame.begin());
        hann.multiplyWithWindowingTable(frame.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform(frame.data());
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += (double) frame[k] * (double) frame[k];
    }
    return power;
}

std::pair<double, double> dominantFrequency(const std::vector<float>& y, double sampleRate)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> work(2 * size, 0.0f);
    // The last samples of y, windowed; a shorter y is padded with zeros after them.
    const size_t n = std::min(y.size(), (size_t) size), start = y.size() - n;
    for (size_t i = 0; i < n; ++i)
        work[i] = y[start + i]
                  * (0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * (float) i / (float) n));
    fft.performFrequencyOnlyForwardTransform(work.data());
    // Starting at bin 1 keeps a constant offset from winning. Silence therefore reports bin 1, and
    // a tie goes to the lower bin.
    int best = 1;
    for (int k = 1; k < size / 2; ++k)
        if (work[(size_t) k] > work[(size_t) best])
            best = k;
    // The result is a bin centre, not interpolated: at 48 kHz bins are 5.86 Hz apart, so 1000 Hz
    // reads as bin 171, about 1002 Hz.
    return { best * sampleRate / size, sampleRate / size };
}

double peakDb(const std::vector<float>& y, size_t from)
{
    float p = 0.0f;
    for (size_t i = from; i < y.size(); ++i)
        p = std::max(p, std::abs(y[i]));
    // The floor gives -240 dB for silence, and also when from lies at or past the end.
    return 20.0 * std::log10(static_cast<double>(std::max(p, 1.0e-12f)));
}

double meanPowerDb(const std::vector<float>& y)
{
    double sum = 0.0;
    for (float v : y)
        sum += (double) v * (double) v;
    // The divisor of at least 1 lets an empty y read as silence. Power takes 10 * log10, so a
    // floor of 1e-24 here matches 1e-12 in amplitude.
    return 10.0 * std::log10(std::max(sum / (double) std::max<size_t>(1, y.size()), 1.0e-24));
}
} // namespace Meters
