// The response curves the equaliser's editor draws (message thread): one path per band and their total,
// in grid index horizontally and dB vertically.
#include "effects/eq/BalvaneEQAP.h"

#include "framework/util/ValueRanges.h"

#include <cmath>

namespace
{
constexpr int minGridPoints = 250, maxGridPoints = 1000;
constexpr double refineThresholdDb = 3.0;
constexpr int refinePoints = 10;

// Floors at -100 dB, so zero, negative or NaN magnitudes never put an infinite or undefined point
// into a path. A magnitude of 0.5 gives about -6 dB, while 0.000001 would give -120 and is raised
// to -100.
double dB(double m) { return m > 0.0 ? juce::jmax(20.0 * std::log10(m), -100.0) : -100.0; }

float proportionOf(double hz)
{
    return juce::jlimit(0.0f, 1.0f, convertSpectrumNormalized_Mel(20.0f, 20000.0f, (float) hz));
}

// These types close their outline on -24 dB instead of 0 dB; see rebuildBandPath().
bool drawnOnBase24(int filterType) { return filterType == LowShelf || filterType == HighShelf || filterType == Peak; }
} // namespace

// Recomputes only the bands whose inputs moved, then rebuilds the total and the paths if anything
// did. getFreqResponse() returns what the last call here built.
void BalvaneEQAP::refreshResponseCurves(int numPoints)
{
    // A request for 100 points gives 250, one for 5000 gives 1000.
    const int n = numPoints < minGridPoints ? minGridPoints : juce::jmin(numPoints, maxGridPoints);
    const auto rate = (float) processSpec.sampleRate;
    bool changed = false;

    if (frequencyGrid.size() != n)
    {
        frequencyGrid.resize(n);
        // Proportions run from 1/n to 1, so the last point is the top of the range and the first
        // lies just above its bottom.
        for (int i = 0; i < n; ++i)
            frequencyGrid.set(i, convertSpectrumFullRange_Mel(20.0f, 20000.0f, (float) (i + 1) / (float) n));
        changed = true;
    }

    for (int b = 0; b < bands.size(); ++b)
    {
        auto& band = *bands.getUnchecked(b);
        const bool shown = band.set && band.enabled;
        // A curve follows its parameters and type even while no audio runs to glide the band there.
        if (shown && followCurveTargets(b))
            band.needsResponseUpdate = true;
        // Reading and clearing in one step means a change flagged after this point is kept for the
        // next refresh. A hidden band remembers the request in needsResponseUpdate until it is
        // shown.
        if (band.responseDirty.exchange(false))
            band.needsResponseUpdate = true;
        // Old magnitudes belong to other frequencies once the grid size changes; 1.0 is neutral in
        // the total's product.
        if (band.magnitudes.size() != n)
        {
            band.magnitudes.resize(n);
            band.magnitudes.fill(1.0);
            if (shown)
                band.needsResponseUpdate = true;
        }
        if (shown && band.needsResponseUpdate)
        {
            for (int i = 0; i < n; ++i)
                band.magnitudes.set(i, (double) band.getMagnitudeForFrequency((float) frequencyGrid[i], rate));
            // refineBand() compares the magnitudes just written and appends its records, so it
            // must run after the loop above and on an empty list.
            band.responsePeaks.clearQuick();
            refineBand(b);
            band.needsResponseUpdate = false;
            changed = true;
        }
    }

    if (! changed)
        return;

    // Multiplying linear magnitudes adds their dB values: 2.0 times 0.5 is 1.0, so +6 dB and -6 dB
    // cancel to 0 dB. Bands limited to one channel are left out.
    totalMagnitude.resize(n);
    totalMagnitude.fill(1.0);
    for (auto* band : bands)
        if (band->set && band->enabled && band->use_L && band->use_R)
            for (int i = 0; i < n; ++i)
                totalMagnitude.set(i, totalMagnitude[i] * band->magnitudes[i]);

    // Hidden bands are visited too, because that is what empties their paths.
    for (int b = 0; b < bands.size(); ++b)
        rebuildBandPath(b);
    rebuildTotalPath();
}

bool BalvaneEQAP::followCurveTargets(int b)
{
    auto& band = *bands.getUnchecked(b);
    const int first = firstBandParam(b);
    CurveInputs now {};
    // Band 3, for example, reads parameters 14 to 17.
    for (int k = 0; k < 4; ++k)
        now.values[(size_t) k] = getMidiParam(first + k)->getParamValue();
    now.filterType = band.getFilterType();
    auto& last = curveInputs[(size_t) b];
    if (now.values == last.values && now.filterType == last.filterType)
        return false;
    // Recorded before returning, so a refresh with the same values and type stops at the
    // comparison above.
    last = now;
    band.setCutoff(now.values[0]);
    band.setResonance(now.values[1]);
    band.setDrive(now.values[2]);
    band.setOrder(now.values[3]);
    return true;
}

void BalvaneEQAP::refineBand(int b)
{
    // Where two neighbouring points differ by more than a few dB a narrow peak or notch may hide between
    // them: ten points across the interval find its extremes.
    auto& band = *bands.getUnchecked(b);
    const auto rate = (float) processSpec.sampleRate;
    for (int i = 0; i + 1 < band.magnitudes.size(); ++i)
    {
        // Because dB() has a floor, two neighbours that are both below -100 dB count as equal and
        // are not refined.
        if (std::abs(dB(band.magnitudes[i + 1]) - dB(band.magnitudes[i])) <= refineThresholdDb)
            continue;
        const double f0 = frequencyGrid[i], f1 = frequencyGrid[i + 1];
        const double step = (f1 - f0) / (double) refinePoints;
        CreativeFilter::ResponsePeak peak;
        peak.index = i + 1;
        peak.minMagnitude = 1.0f;
        peak.maxMagnitude = 0.0f;
        peak.minFrequency = peak.maxFrequency = (float) f0;
        // Sampling starts at f0 and stops one step short of f1, which is a grid point already:
        // from 100 to 200 Hz it tests 100, 110, up to 190.
        for (int k = 0; k < refinePoints; ++k)
        {
            const auto f = (float) (f0 + k * step);
            const float m = band.getMagnitudeForFrequency(f, rate);
            if (m < peak.minMagnitude)
            {
                peak.minMagnitude = m;
                peak.minFrequency = f;
            }
            if (m > peak.maxMagnitude)
            {
                peak.maxMagnitude = m;
                peak.maxFrequency = f;
            }
        }
        band.responsePeaks.add(peak);
    }
}

void BalvaneEQAP::rebuildBandPath(int b)
{
    auto& band = *bands.getUnchecked(b);
    auto& path = responsePaths[(size_t) b];
    path.clear();
    if (! (band.set && band.enabled))
        return;

    const auto base = (float) (drawnOnBase24(band.getFilterType()) ? -24.0 : 0.0);
    const int count = band.magnitudes.size();
    const auto n = (float) frequencyGrid.size();
    int nextPeak = 0;
    for (int x = 0; x < count; ++x)
    {
        const auto y = (float) dB(band.magnitudes[x]);
        if (x == 0)
        {
            // The outline rises from the base line here and drops back to it after the last point,
            // so it can be filled as a closed shape.
            path.startNewSubPath(0.0f, base);
            path.lineTo(0.0f, y);
        }
        else
        {
            path.lineTo((float) x, y);
        }

        // Records are appended in ascending index, so the first one for x is the next unused one.
        while (nextPeak < band.responsePeaks.size() && band.responsePeaks.getReference(nextPeak).index < x)
            ++nextPeak;
        if (nextPeak < band.responsePeaks.size() && band.responsePeaks.getReference(nextPeak).index == x)
        {
            const auto& peak = band.responsePeaks.getReference(nextPeak);
            path.lineTo(n * proportionOf(peak.minFrequency), (float) dB(peak.minMagnitude));
            path.lineTo(n * proportionOf(peak.maxFrequency), (float) dB(peak.maxMagnitude));
        }
    }
    if (count > 0)
        path.lineTo((float) (frequencyGrid.size() - 1), base);
}

void BalvaneEQAP::rebuildTotalPath()
{
    totalResponse.clear();
    const int n = totalMagnitude.size();
    // Before any total exists the path is a single point at -100 dB.
    totalResponse.startNewSubPath(0.0f, n > 0 ? (float) dB(totalMagnitude[0]) : -100.0f);
    for (int x = 1; x < n; ++x)
        totalResponse.lineTo((float) x, (float) dB(totalMagnitude[x]));
}

juce::Path BalvaneEQAP::getFreqResponse(int band) const
{
    if (band == -1)
        return totalResponse;
    if (band >= 0 && band < numBands)
        return responsePaths[(size_t) band];
    return {};
}
