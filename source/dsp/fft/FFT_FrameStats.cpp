#include "dsp/fft/FFT_Frame.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Compensated (Kahan) summation.
struct CompensatedSum
{
    double sum = 0.0, carry = 0.0;
    void add(double x) noexcept
    {
        const double y = x - carry;
        const double t = sum + y;
        carry = (t - sum) - y;
        sum = t;
    }
};

// The sum of log(x[i]^2) without a logarithm per value: the squares of floats are exact doubles, so their
// binary exponents are summed as integers and their mantissas (1 .. 2) multiplied, with one logarithm of the
// product at the end. The product picks up a rounding of 2^-53 a value, far below the float the results end
// in. A zero gives -inf; a value that is not finite takes the logarithm of each value, so that infinities and
// NaNs come out as they always did.
double sumOfLogSquares(const float* x, int n)
{
    constexpr std::uint64_t mantissaBits = (std::uint64_t(1) << 52) - 1;
    constexpr std::uint64_t exponentOfOne = std::uint64_t(1023) << 52;
    constexpr int lanes = 4;
    double product[lanes] = { 1.0, 1.0, 1.0, 1.0 };
    std::int64_t exponents = 0;
    bool zero = false, nonFinite = false;
    const auto take = [&](double& lane, float value) {
        const double square = (double) value * (double) value;
        std::uint64_t bits;
        std::memcpy(&bits, &square, sizeof bits);
        const auto exponent = (std::int64_t)(bits >> 52);
        zero |= square == 0.0;
        nonFinite |= exponent == 2047;
        exponents += exponent - 1023;
        const std::uint64_t mantissa = (bits & mantissaBits) | exponentOfOne;
        double m;
        std::memcpy(&m, &mantissa, sizeof m);
        lane *= m;
    };
    const auto renormalise = [&] {
        for (auto& lane : product)
        {
            int exponent = 0;
            lane = std::frexp(lane, &exponent);
            exponents += exponent;
        }
    };
    // A lane multiplies at most 256 mantissas below 2 between renormalisations: below 2^256.
    int i = 0;
    while (i + lanes <= n)
    {
        const int end = juce::jmin(n - n % lanes, i + 256 * lanes);
        for (; i < end; i += lanes)
            for (int lane = 0; lane < lanes; ++lane)
                take(product[lane], x[i + lane]);
        renormalise();
    }
    for (; i < n; ++i)
        take(product[0], x[i]);

    if (nonFinite)
    {
        double logSum = 0.0;
        for (int j = 0; j < n; ++j)
            logSum += std::log((double) x[j] * (double) x[j]);
        return logSum;
    }
    if (zero)
        return -std::numeric_limits<double>::infinity();
    const double all = (product[0] * product[1]) * (product[2] * product[3]);
    return std::log(all) + (double) exponents * 0.69314718055994530942;
}

float levelDbOf(double norm, int n)
{
    const double argument = n > 0 ? 2.0 * norm / n : 0.0;
    if (! (argument > 0.0))
        return -100.0f;
    return (float) juce::jmax(20.0 * std::log10(argument), -100.0);
}
} // namespace

void FFT_Frame::refreshStats(juce::Array<float>& values, FrameStats& out)
{
    const int n = values.size();
    const float* x = values.begin();

    CompensatedSum sum, sumOfSquares;
    double energy = 0.0, positiveEnergy = 0.0, absSum = 0.0, indexAbsSum = 0.0, indexSquareSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = x[i];
        sum.add(v);
        sumOfSquares.add(v * v);
        energy += v * v;
        if (v > 0.0)
            positiveEnergy += v * v;
        absSum += std::abs(v);
        indexAbsSum += i * std::abs(v);
        indexSquareSum += i * v * v;
    }

    out.energy = (float) energy;
    out.norm = (float) std::sqrt(energy);
    out.levelDb = levelDbOf(std::sqrt(energy), n);
    out.positiveLevelDb = levelDbOf(std::sqrt(positiveEnergy), n);
    out.sum = n > 0 ? (float) (sum.sum / n * n) : 0.0f;
    const double centroid = absSum > 0.0 ? indexAbsSum / absSum : 0.0;
    const double energyCentroid = energy > 0.0 ? indexSquareSum / energy : 0.0;
    out.centroid = (float) centroid;
    out.energyCentroid = (float) energyCentroid;
    // Rounding may leave the difference a hair below zero; a variance is never negative.
    const double variance = n > 0 ? juce::jmax(0.0, (sumOfSquares.sum - sum.sum * sum.sum / n) / n) : 0.0;
    const double deviation = std::sqrt(variance);
    out.variance = (float) variance;
    out.deviation = (float) deviation;

    double spreadSum = 0.0, energySpreadSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = x[i];
        spreadSum += std::abs((centroid - i) * v);
        energySpreadSum += std::abs(v * v * (energyCentroid - i));
    }
    const double spread = absSum > 0.0 ? spreadSum / absSum : 0.0;
    out.spread = (float) spread;
    out.energySpread = energy > 0.0 ? (float) (energySpreadSum / energy) : 0.0f;

    int maxIndex = -1, minIndex = -1;
    for (int i = 0; i < n; ++i)
    {
        if (maxIndex < 0 || x[i] > x[maxIndex])
            maxIndex = i;
        if (minIndex < 0 || x[i] < x[minIndex])
            minIndex = i;
    }
    out.maximum = maxIndex >= 0 ? x[maxIndex] : 0.0f;
    out.minimum = minIndex >= 0 ? x[minIndex] : 0.0f;
    out.maximumIndex = (float) maxIndex;
    out.minimumIndex = (float) minIndex;

    // An empty array has no spread around its mean: 0, not 0/0.
    double absDeviationSum = 0.0;
    if (n > 0 && deviation > 0.0)
        for (int i = 0; i < n; ++i)
            absDeviationSum += std::abs((double) x[i] - sum.sum / n);
    out.meanAbsZ = n > 0 && deviation > 0.0 ? (float) (absDeviationSum / deviation / n) : 0.0f;

    double bandSum = 0.0, bandEnergy = 0.0, powerSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = x[i];
        if (std::abs(centroid - i) <= spread)
        {
            bandSum += v;
            bandEnergy += v * v;
        }
        powerSum += v * v;
    }
    const double logSum = sumOfLogSquares(x, n);
    out.bandSum = (float) bandSum;
    out.bandEnergy = (float) bandEnergy;
    out.flatnessDb = -100.0f;
    if (n > 0 && spread != 0.0 && powerSum != 0.0)
    {
        // A zero value makes the log sum -inf and the ratio 0: -100.
        const double ratio = std::exp(logSum / n) / (powerSum / n);
        if (ratio > 0.0)
            out.flatnessDb = (float) juce::jmax(20.0 * std::log10(ratio), -100.0);
    }
}

void FFT_Frame::refreshTimeStats(juce::Array<float>& values, FrameStats& out)
{
    const int n = values.size();
    CompensatedSum sum, sumOfSquares;
    double energy = 0.0;
    for (float v : values)
    {
        sum.add((double) v);
        sumOfSquares.add((double) v * (double) v);
        energy += (double) v * (double) v;
    }
    out.timeSum = n > 0 ? (float) (sum.sum / n * n) : 0.0f;
    out.timeEnergy = n > 0 ? (float) energy : 0.0f;
    out.timeDeviation = n > 0 ? (float) std::sqrt(juce::jmax(0.0, (sumOfSquares.sum - sum.sum * sum.sum / n) / n))
                              : 0.0f;
}

void FFT_Frame::refreshSpectrumStats(juce::Array<std::complex<float>>& source, FrameStats& out)
{
    const int s = source.size();
    const int h = spectrum.size() / 2;
    const auto magnitudeAt = [&source, s](int k) { return k < s ? (double) FFTCore::magnitude(source[k]) : 0.0; };

    CompensatedSum sum, sumOfSquares;
    double energy = 0.0, largest = 0.0;
    int largestIndex = -1;
    for (int k = 0; k < h; ++k)
    {
        const double m = magnitudeAt(k);
        sum.add(m);
        sumOfSquares.add(m * m);
        energy += m * m;
        if (largestIndex < 0 || m > largest)
        {
            largest = m;
            largestIndex = k;
        }
    }
    const double variance = h > 0 ? juce::jmax(0.0, (sumOfSquares.sum - sum.sum * sum.sum / h) / h) : 0.0;
    out.variance = (float) variance;
    out.deviation = (float) std::sqrt(variance);
    out.sum = h > 0 ? (float) (sum.sum / h * (s / 2)) : 0.0f;
    out.energy = (float) energy;
    const double norm = std::sqrt(energy);
    out.norm = (float) norm;
    out.maximum = (float) largest;
    out.maximumIndex = (float) largestIndex;

    // Quartiles of the running magnitude sum, measured against the norm; a figure still 0 is not found yet.
    double running = 0.0;
    int q1 = 0, q2 = 0, q3 = 0, q4 = 0;
    for (int k = 0; k < s; ++k)
    {
        running += (double) FFTCore::magnitude(source[k]);
        if (q1 == 0 && running >= 0.25 * norm)
            q1 = k;
        else if (q2 == 0 && running >= 0.5 * norm)
            q2 = k;
        else if (q3 == 0 && running >= 0.75 * norm)
            q3 = k;
        else if (q4 == 0 && running >= norm)
            q4 = k;
    }
    out.centroid = (float) q2;
    out.spread = 0.25f * (float) q1 + 0.25f * (float) (q2 - q1) + 0.25f * (float) (q3 - q2) + 0.25f * (float) (q4 - q3);
}
