/*
 * Runs the input through four parallel zero-delay resonators and mixes their band outputs into a
 * vowel-like sound. Parameter changes blend table rows into formant frequencies and amplitudes,
 * and the integrator gains follow from those; per sample only s1 and s2 change. The response curve
 * reads the same formants, damping and output gain.
 */
#include "dsp/filters/FormantFilter.h"

#include <cmath>

// Leaves g at the earlier rate's values, so computeCoefficients has to run afterwards.
void FormantFilter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void FormantFilter::reset()
{
    s1.fill(0.0);
    s2.fill(0.0);
}

void FormantFilter::setFilterParams(float newCutoff, float newResonance, float newDrive, float newVowel)
{
    cutoff = newCutoff;
    resonance = newResonance;
    drive = newDrive;
    vowel = newVowel;
    computeCoefficients();
}

void FormantFilter::computeCoefficients()
{
    const float v = std::isfinite(vowel) ? juce::jlimit(0.0f, 4.0f, vowel) : 0.0f; // v picks the table rows
    // At v = 4 both rows are 4 and t is 0, which keeps the read inside the table; v = 2.25 mixes
    // rows 2 and 3, giving a first formant of 412.5 Hz at shift 1.
    const int i = (int) v, j = std::min(i, 3) + 1;
    const float t = v - (float) i;
    const float shift = juce::jlimit(0.1f, 4.0f, cutoff / 1000.0f);

    for (size_t n = 0; n < 4; ++n)
    {
        formantHz[n] = shift * (t * vowelTables[j][n] + (1.0f - t) * vowelTables[i][n]);
        formantAmp[n] = t * vowelAmp[j][n] + (1.0f - t) * vowelAmp[i][n];
    }

    if (sampleRate > 0.0)
    {
        const float damping = std::max(resonance <= 0.01f ? 100.0f : 1.0f / resonance, 0.01f);
        for (size_t n = 0; n < 4; ++n)
        {
            g[n] = std::min(FilterMath::prewarpCutoff(formantHz[n], (float) sampleRate), 0.97f);
            k[n] = damping;
        }
    }
    outputGain = juce::jlimit(0.0f, 10.0f, 10.0f * drive);
}

float FormantFilter::processSample(float x)
{
    double bp[4];
    for (size_t n = 0; n < 4; ++n)
    {
        const double gn = g[n], kn = k[n];
        // Solves the delay-free loop from the old states, so it must precede both state updates.
        const double hp = (((double) x - s2[n]) - (kn + gn) * s1[n]) / (gn * (kn + gn) + 1.0);
        bp[n] = s1[n] + gn * hp;
        s1[n] = 2.0 * bp[n] - s1[n];
        s2[n] = 0.999999 * (2.0 * (s2[n] + gn * bp[n]) - s2[n]);
        // The return value is always finite, so guardedLoop never resets this filter; bad states
        // have to be cleared here.
        if (! std::isfinite(s1[n]))
            s1[n] = 0.0;
        if (! std::isfinite(s2[n]))
            s2[n] = 0.0;
    }

    // Each band normalised to a unit peak by its damping; the second and fourth formants subtract.
    const auto band = [&](size_t n) { return k[n] * (float) bp[n] * formantAmp[n]; };
    const float y = (band(0) - band(1) + band(2) - band(3)) * outputGain * 0.25f;
    return std::isfinite(y) ? y : 0.0f;
}

float FormantFilter::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    constexpr double pi = juce::MathConstants<double>::pi;
    const double fs = rate, tf = std::tan(pi * (double) frequency / fs);
    double terms[4] {};
    for (size_t n = 0; n < 4; ++n)
    {
        const double fn = formantHz[n] < 20.0f ? 20.0 : std::min((double) formantHz[n], 0.48 * fs);
        const double gc = std::tan(pi * fn / fs);
        if (gc < 0.001)
            continue;
        // im / den is the band's gain, exactly 1 at omega = 1 whatever the damping.
        const double omega = tf / gc, re = 1.0 - omega * omega, im = (double) k[n] * omega;
        const double den = std::sqrt(re * re + im * im);
        if (den < 1e-10)
            continue;
        terms[n] = im / den * (double) formantAmp[n];
    }
    return (float) std::abs((terms[0] - terms[1] + terms[2] - terms[3]) * (double) outputGain * 0.25);
}
