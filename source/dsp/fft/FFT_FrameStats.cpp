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

// Sums split over four lanes (value i to lane i mod 4) and added up at the end: four independent chains in
// place of one, since a compensated addition waits on the one before it. Only the order of the additions
// changes, far below the float the statistics end in.
constexpr int lanes = 4;

// Calls take(lane, i) for i = 0 .. n - 1, lane i mod 4 for the whole groups of four and 0 for the rest.
template <typename Take>
void forEachInLanes(int n, Take&& take)
{
    const int whole = n - n % lanes;
    for (int i = 0; i < whole; i += lanes)
        for (int lane = 0; lane < lanes; ++lane)
            take(lane, i + lane);
    for (int i = whole; i < n; ++i)
        take(0, i);
}

double total(const double (&lane)[lanes]) noexcept { return (lane[0] + lane[1]) + (lane[2] + lane[3]); }

double total(const CompensatedSum (&lane)[lanes]) noexcept
{
    CompensatedSum sum;
    for (const auto& l : lane)
        sum.add(l.sum);
    return sum.sum;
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

    CompensatedSum sums[lanes], squares[lanes];
    double energies[lanes] = {}, positiveEnergies[lanes] = {}, absSums[lanes] = {}, indexAbsSums[lanes] = {},
           indexSquareSums[lanes] = {};
    const auto take = [&](int lane, int i) {
        const double v = x[i];
        sums[lane].add(v);
        squares[lane].add(v * v);
        energies[lane] += v * v;
        if (v > 0.0)
            positiveEnergies[lane] += v * v;
        absSums[lane] += std::abs(v);
        indexAbsSums[lane] += i * std::abs(v);
        indexSquareSums[lane] += i * v * v;
    };
    forEachInLanes(n, take);
    const double sum = total(sums), sumOfSquares = total(squares);
    const double energy = total(energies), positiveEnergy = total(positiveEnergies), absSum = total(absSums),
                 indexAbsSum = total(indexAbsSums), indexSquareSum = total(indexSquareSums);

    out.energy = (float) energy;
    out.norm = (float) std::sqrt(energy);
    out.levelDb = levelDbOf(std::sqrt(energy), n);
    out.positiveLevelDb = levelDbOf(std::sqrt(positiveEnergy), n);
    out.sum = n > 0 ? (float) (sum / n * n) : 0.0f;
    const double centroid = absSum > 0.0 ? indexAbsSum / absSum : 0.0;
    const double energyCentroid = energy > 0.0 ? indexSquareSum / energy : 0.0;
    out.centroid = (float) centroid;
    out.energyCentroid = (float) energyCentroid;
    // Rounding may leave the difference a hair below zero; a variance is never negative.
    const double variance = n > 0 ? juce::jmax(0.0, (sumOfSquares - sum * sum / n) / n) : 0.0;
    const double deviation = std::sqrt(variance);
    out.variance = (float) variance;
    out.deviation = (float) deviation;

    double spreadSums[lanes] = {}, energySpreadSums[lanes] = {};
    forEachInLanes(n, [&](int lane, int i) {
        const double v = x[i];
        spreadSums[lane] += std::abs((centroid - i) * v);
        energySpreadSums[lane] += std::abs(v * v * (energyCentroid - i));
    });
    const double spreadSum = total(spreadSums), energySpreadSum = total(energySpreadSums);
    const double spread = absSum > 0.0 ? spreadSum / absSum : 0.0;
    out.spread = (float) spread;
    out.energySpread = energy > 0.0 ? (float) (energySpreadSum / energy) : 0.0f;

    // The first of equal extremes; the value held beside its index, so no comparison waits on a load.
    int maxIndex = n > 0 ? 0 : -1, minIndex = maxIndex;
    float largest = n > 0 ? x[0] : 0.0f, smallest = largest;
    for (int j = 1; j < n; ++j)
    {
        const float v = x[j];
        if (v > largest)
        {
            largest = v;
            maxIndex = j;
        }
        if (v < smallest)
        {
            smallest = v;
            minIndex = j;
        }
    }
    out.maximum = maxIndex >= 0 ? x[maxIndex] : 0.0f;
    out.minimum = minIndex >= 0 ? x[minIndex] : 0.0f;
    out.maximumIndex = (float) maxIndex;
    out.minimumIndex = (float) minIndex;

    // An empty array has no spread around its mean: 0, not 0/0.
    double absDeviationSums[lanes] = {};
    if (n > 0 && deviation > 0.0)
    {
        const double mean = sum / n;
        forEachInLanes(n, [&](int lane, int i) { absDeviationSums[lane] += std::abs((double) x[i] - mean); });
    }
    const double absDeviationSum = total(absDeviationSums);
    out.meanAbsZ = n > 0 && deviation > 0.0 ? (float) (absDeviationSum / deviation / n) : 0.0f;

    double bandSums[lanes] = {}, bandEnergies[lanes] = {}, powerSums[lanes] = {};
    forEachInLanes(n, [&](int lane, int i) {
        const double v = x[i];
        if (std::abs(centroid - i) <= spread)
        {
            bandSums[lane] += v;
            bandEnergies[lane] += v * v;
        }
        powerSums[lane] += v * v;
    });
    const double bandSum = total(bandSums), bandEnergy = total(bandEnergies), powerSum = total(powerSums);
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
    const std::complex<float>* x = source.begin();

    // Values beyond the source's size count as 0 (and a first 0 is the largest when nothing else is).
    constexpr int block = 64;
    float magnitudes[block];
    CompensatedSum sums[lanes], squares[lanes];
    double energies[lanes] = {}, largest = 0.0;
    int largestIndex = h > 0 ? 0 : -1;
    const int within = juce::jmin(h, s);
    for (int start = 0; start < within; start += block)
    {
        const int count = juce::jmin(block, within - start);
        FFTCore::magnitudes(x + start, magnitudes, count);
        forEachInLanes(count, [&](int lane, int j) {
            const double m = (double) magnitudes[j];
            sums[lane].add(m);
            squares[lane].add(m * m);
            energies[lane] += m * m;
            // The lanes are visited in index order: the first of equal maxima.
            if ((start == 0 && j == 0) || m > largest)
            {
                largest = m;
                largestIndex = start + j;
            }
        });
    }
    const double sum = total(sums), sumOfSquares = total(squares), energy = total(energies);
    const double variance = h > 0 ? juce::jmax(0.0, (sumOfSquares - sum * sum / h) / h) : 0.0;
    out.variance = (float) variance;
    out.deviation = (float) std::sqrt(variance);
    out.sum = h > 0 ? (float) (sum / h * (s / 2)) : 0.0f;
    out.energy = (float) energy;
    const double norm = std::sqrt(energy);
    out.norm = (float) norm;
    out.maximum = (float) largest;
    out.maximumIndex = (float) largestIndex;

    // Quartiles of the running magnitude sum, measured against the norm; a figure still 0 is not found yet.
    // The sum only grows, so a block whose end stays below every threshold still waiting changes nothing
    // and is added whole; only the blocks where a threshold falls are walked value by value.
    const double thresholds[4] = { 0.25 * norm, 0.5 * norm, 0.75 * norm, norm };
    int quartiles[4] = {};
    double running = 0.0;
    for (int start = 0; start < s; start += block)
    {
        const int count = juce::jmin(block, s - start);
        double blockSums[lanes] = {};
        FFTCore::magnitudes(x + start, magnitudes, count);
        forEachInLanes(count, [&](int lane, int j) { blockSums[lane] += (double) magnitudes[j]; });
        double waiting = std::numeric_limits<double>::infinity();
        for (int q = 0; q < 4; ++q)
            if (quartiles[q] == 0)
                waiting = juce::jmin(waiting, thresholds[q]);
        const double after = running + total(blockSums);
        if (after < waiting)
        {
            running = after;
            continue;
        }
        for (int j = 0; j < count; ++j)
        {
            const int k = start + j;
            running += (double) magnitudes[j];
            for (int q = 0; q < 4; ++q)
            {
                if (quartiles[q] == 0 && running >= thresholds[q])
                {
                    quartiles[q] = k;
                    break;
                }
            }
        }
    }
    const int q1 = quartiles[0], q2 = quartiles[1], q3 = quartiles[2], q4 = quartiles[3];
    out.centroid = (float) q2;
    out.spread = 0.25f * (float) q1 + 0.25f * (float) (q2 - q1) + 0.25f * (float) (q3 - q2) + 0.25f * (float) (q4 - q3);
}
