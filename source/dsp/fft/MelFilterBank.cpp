/*
 * Splits mel band work into a costly setup and a cheap run. prepare turns each band's edges into a
 * slice of two parallel lists, spectrum indices and their weights, and apply walks those slices to
 * sum weighted magnitudes. Both lists are filled band by band, so a band needs only its start and
 * count. apply reads whatever prepare last stored, so prepare must come first and again whenever
 * size, band count or rate changes.
 */
#include "dsp/fft/MelFilterBank.h"

#include "dsp/fft/FFTCore.h"
#include "framework/util/ValueRanges.h"

#include <cmath>

namespace
{
// The weight of frequency f in the triangular mel band rising from lower to centre and falling to upper;
// 0 or less outside it. A band of no width on one side takes nothing from that side.
double melWeight(double f, double lower, double centre, double upper) noexcept
{
    if (f <= centre)
        return centre - lower > 0.0 ? 1.0 - (centre - f) / (centre - lower) : 0.0;
    return upper - centre > 0.0 ? 1.0 - (f - centre) / (upper - centre) : 0.0;
}
} // namespace

void MelFilterBank::prepare(int spectrumSize, int bands, float sampleRate)
{
    preparedSize = spectrumSize;
    preparedBands = bands;
    preparedRate = sampleRate;
    bandList.assign((size_t) juce::jmax(0, bands), {});
    indices.clear();
    weights.clear();
    if (bands <= 0)
        return;

    const auto fromUnit = [](double x) { return (double) AudioSpectrumMel.convertFrom0to1((float) x); };
    const double b = (double) bands;
    const int half = juce::jmax(0, spectrumSize) / 2;
    const double nyquist = 0.5 * (double) sampleRate;
    for (int i = 0; i < bands; ++i)
    {
        const double centre = fromUnit(i / b);
        // The outer bands have a neighbour on one side only, so the missing edge mirrors the
        // distance to the other: centre 100 with next centre 160 gives lower 40.
        const double lower = i > 0 ? fromUnit((i - 1) / b) : centre - (fromUnit(1.0 / b) - centre);
        const double upper = i < bands - 1 ? fromUnit((i + 1) / b) : centre + (centre - lower);

        // Rounding inwards keeps only indices inside the band: with nyquist 24000 and half 1024,
        // edges 100 and 300 give 4.27 and 12.8, so indices 5 to 12. A rate of 0 or less yields 1
        // and 0, which leaves every band uncovered.
        const double firstIndex = nyquist > 0.0 ? std::ceil(lower / nyquist * half) : 1.0;
        const double lastIndex = nyquist > 0.0 ? std::floor(upper / nyquist * half) : 0.0;
        auto& band = bandList[(size_t) i];
        band.covered = firstIndex <= lastIndex;
        band.first = (int) indices.size();
        if (! band.covered)
            continue;
        const int from = (int) juce::jmax(0.0, firstIndex);
        // Coverage was decided before this clamp, so a band wholly past the last index stays
        // covered with count 0 and sums to 0 instead of repeating its neighbour.
        const int to = (int) juce::jmin((double) half - 1.0, lastIndex);
        for (int k = from; k <= to; ++k)
        {
            const double f = nyquist * k / half;
            const double weight = melWeight(f, lower, centre, upper);
            if (weight <= 0.0)
                continue;
            indices.push_back(k);
            weights.push_back(weight);
        }
        band.count = (int) indices.size() - band.first;
    }
}

void MelFilterBank::apply(const std::complex<float>* spectrum, float* output, juce::Array<float>* phases,
                          bool logarithmic) const noexcept
{
    if (output == nullptr || spectrum == nullptr)
        return;
    const auto setPhase = [phases](int i, float phase) {
        if (phases != nullptr && i < phases->size())
            phases->getReference(i) = phase;
    };
    float previous = 0.0f;
    for (int i = 0; i < (int) bandList.size(); ++i)
    {
        const auto& band = bandList[(size_t) i];
        float value = previous;
        if (band.covered)
        {
            double sum = 0.0;
            std::complex<double> weighted;
            const int* k = indices.data() + band.first;
            const double* w = weights.data() + band.first;
            for (int j = 0; j < band.count; ++j)
            {
                const std::complex<float> x = spectrum[k[j]];
                sum += w[j] * (double) FFTCore::magnitude(x);
                weighted += w[j] * std::complex<double>(x);
            }
            setPhase(i, (float) std::atan2(weighted.imag(), weighted.real()));
            // The NaN test comes before the floor, so in logarithmic mode such a band ends as
            // log10(1e-10) = -10.
            value = std::isnan(sum) ? 0.0f : (float) sum;
            if (logarithmic)
                value = std::log10(juce::jmax(value, 1.0e-10f));
        }
        else if (phases != nullptr)
        {
            setPhase(i, i > 0 ? (*phases)[i - 1] : 0.0f);
        }
        output[i] = value;
        // Holds the value as stored, already logarithmic if asked for, so a repeated band is not
        // converted twice.
        previous = value;
    }
}
