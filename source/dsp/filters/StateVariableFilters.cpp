#include "dsp/filters/StateVariableFilters.h"

#include <cmath>
#include <complex>

using FilterMath::prewarpTan;

//==============================================================================
CleanSVF::CleanSVF()
{
    using R = ParamRow;
    setParamSets({ R::C1, R::R1, R::P1, R::S2 }, { R::C2, R::B2, R::P2, R::S3 });
}

void CleanSVF::prepareRate(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    invSampleRate = 1.0f / sampleRate;
    maxCutoff = 0.49f * sampleRate;
    setFilterType((FilterType) filterType);
    FilterMath::fillButterworthQ(butterworthQ);
}

void CleanSVF::prepare(const juce::dsp::ProcessSpec& spec)
{
    prepareRate(spec);
    reset();
}

void CleanSVF::reset()
{
    s1.fill(0.0);
    s2.fill(0.0);
}

void CleanSVF::setFilterType(FilterType type)
{
    filterType = type;
    outputMix = FilterMath::fullMixRow(type);
    matricesDirty = true;
}

void CleanSVF::setFilterParams(float newCutoff, float newResonance, float drive, float order)
{
    cutoff = newCutoff;
    resonance = newResonance;

    if (slowCounter == 0)
    {
        spread = drive * 0.01f;
        const auto slope = FilterMath::mapSlope(order, newResonance, filterType);
        stageCount = slope.stageCount;
        boostDb = slope.takesResonanceAsBoost ? slope.boostDb : 0.0f;
        if (filterType == Peak)
            peakQ = slope.peakQ;
        updateSlowCoefficients();
    }

    computeCoefficients();
    slowCounter = slowCounter + 1 >= slowInterval ? 0 : slowCounter + 1;
}

void CleanSVF::updateSlowCoefficients()
{
    matricesDirty = true;
    const auto layout = FilterMath::layoutSections(stageCount, butterworthQ);
    activeSections = layout.activeSections;
    sectionQ = layout.q;
    wet = layout.wet;

    // Idle sections decay toward zero so that they start near silence when a steeper slope brings them in.
    for (size_t k = (size_t) activeSections; k < 8; ++k)
    {
        s1[k] *= 0.5;
        s2[k] *= 0.5;
    }

    invOrder = 1.0f / std::max(stageCount, 0.001f);
    spreadMultiplier = std::pow(2.0f, (2.0f * channelSide - 1.0f) * spread * 0.5f);

    const float gain = std::pow(10.0f, boostDb * 0.05f * invOrder);
    sectionGain.fill(gain);

    const auto& c = outputMix;
    const double lift = (double) gain - 1.0;
    lpMix.fill((float) (c[1] + c[4] * lift));
    bpMix.fill((float) (c[2] + c[5] * lift));
    hpMix.fill((float) (c[3] + c[6] * lift));
}

void CleanSVF::computeCoefficients()
{
    matricesDirty = true;
    const float f = cutoff * spreadMultiplier;
    const float limited = f < 20.0f ? 20.0f : std::min(f, maxCutoff);
    const float g = prewarpTan(limited * invSampleRate);

    auto setSection = [&](size_t k, float r) {
        sectionG[k] = g;
        sectionR[k] = r;
        k2[k] = g + 2.0f * r;
        h[k] = 1.0f / (1.0f + g * k2[k]);
        bpOut[k] = bpMix[k] * 2.0f * r;
    };

    // Only the active sections run and are drawn; the others get their values when a slow update wakes them.
    const auto sections = (size_t) std::max(activeSections, 1);

    if (filterType == Peak)
    {
        const float qb = FilterMath::bellQ(peakQ, boostDb);
        for (size_t k = 0; k < sections; ++k)
            setSection(k, std::max(0.5f / qb, 0.01f));
        return;
    }

    // The resonance sets a peak of (2.7 res - 3) dB above a Q of sqrt 2, shared out over the sections. It is
    // cached, as modulation calls this once per sample.
    const bool shelf = filterType == LowShelf || filterType == HighShelf || filterType == LsPeakHs;
    if (resonance != gainResonance || invOrder != gainInvOrder)
    {
        gainResonance = resonance;
        gainInvOrder = invOrder;
        resonanceGainCache = std::pow(10.0f, invOrder * ((2.7f * resonance - 3.0f) / 20.0f + 0.150515f));
    }
    const float resonanceGain = shelf ? 1.0f : resonanceGainCache;
    for (size_t k = 0; k < sections; ++k)
        setSection(k, std::max(0.5f / (resonanceGain * sectionQ[k]), 0.01f));
}

void CleanSVF::refreshMatrices() noexcept
{
    matricesDirty = false;
    const double c0 = (float) outputMix[0];
    constexpr double leak = 0.999999; // a slow leak keeps the low-pass state from holding an offset forever

    for (size_t k = 0; k < (size_t) std::max(activeSections, 0); ++k)
    {
        // The trapezoidal section written out: hp = h (u - s2 - k2 s1), bp = g hp + s1, lp = g bp + s2,
        // s1' = 2 bp - s1, s2' = leak (2 lp - s2), y = c0 u + lpMix lp + bpOut bp + hpMix hp, out = u + wet (y - u).
        const double g = sectionG[k], kk = k2[k], hh = h[k];
        const double hpU = hh, hpS1 = -hh * kk, hpS2 = -hh;
        const double bpU = g * hpU, bpS1 = g * hpS1 + 1.0, bpS2 = g * hpS2;
        const double lpU = g * bpU, lpS1 = g * bpS1, lpS2 = g * bpS2 + 1.0;
        const double mLp = lpMix[k], mBp = bpOut[k], mHp = hpMix[k], w = wet[k];

        auto& m = matrices[k];
        m.s1U = 2.0 * bpU;
        m.s1S1 = 2.0 * bpS1 - 1.0;
        m.s1S2 = 2.0 * bpS2;
        m.s2U = leak * 2.0 * lpU;
        m.s2S1 = leak * 2.0 * lpS1;
        m.s2S2 = leak * (2.0 * lpS2 - 1.0);
        const double yU = c0 + mLp * lpU + mBp * bpU + mHp * hpU;
        const double yS1 = mLp * lpS1 + mBp * bpS1 + mHp * hpS1;
        const double yS2 = mLp * lpS2 + mBp * bpS2 + mHp * hpS2;
        m.outU = 1.0 + w * (yU - 1.0);
        m.outS1 = w * yS1;
        m.outS2 = w * yS2;
    }
}

forcedinline float CleanSVF::processWithMatrices(float x) noexcept
{
    double u = x;
    for (size_t k = 0; k < (size_t) activeSections; ++k)
    {
        const auto& m = matrices[k];
        const double a = s1[k], b = s2[k];
        s1[k] = m.s1U * u + m.s1S1 * a + m.s1S2 * b;
        s2[k] = m.s2U * u + m.s2S1 * a + m.s2S2 * b;
        u = m.outU * u + m.outS1 * a + m.outS2 * b;
    }
    return (float) u;
}

float CleanSVF::processSample(float x)
{
    if (activeSections < 1)
        return x;
    if (matricesDirty)
        refreshMatrices();
    return processWithMatrices(x);
}

// The block loop for a fixed number of sections: the states live in registers for the whole run instead of
// going through memory every sample, which would add a store-to-load delay to each step of the recursion.
template <size_t... Section>
void CleanSVF::runSections(float* samples, int numSamples, std::index_sequence<Section...>) noexcept
{
    double a[] = { s1[Section]... }, b[] = { s2[Section]... };
    const SectionMatrix m[] = { matrices[Section]... };

    for (int i = 0; i < numSamples; ++i)
    {
        double u = samples[i];
        const auto step = [&](size_t k) {
            const double sa = a[k], sb = b[k];
            a[k] = m[k].s1U * u + m[k].s1S1 * sa + m[k].s1S2 * sb;
            b[k] = m[k].s2U * u + m[k].s2S1 * sa + m[k].s2S2 * sb;
            u = m[k].outU * u + m[k].outS1 * sa + m[k].outS2 * sb;
        };
        (step(Section), ...);

        const auto y = (float) u;
        if (std::isfinite(y))
        {
            samples[i] = y;
        }
        else
        {
            samples[i] = 0.0f;
            reset();
            ((a[Section] = s1[Section], b[Section] = s2[Section]), ...);
        }
    }
    ((s1[Section] = a[Section], s2[Section] = b[Section]), ...);
}

void CleanSVF::processBlock(float* samples, int numSamples)
{
    if (activeSections < 1)
    {
        guardedLoop(samples, numSamples, [](float x) { return x; });
        return;
    }
    if (matricesDirty)
        refreshMatrices();

    // One dispatch per block on the section count.
    switch (activeSections)
    {
        case 1: runSections(samples, numSamples, std::make_index_sequence<1>()); break;
        case 2: runSections(samples, numSamples, std::make_index_sequence<2>()); break;
        case 3: runSections(samples, numSamples, std::make_index_sequence<3>()); break;
        case 4: runSections(samples, numSamples, std::make_index_sequence<4>()); break;
        case 5: runSections(samples, numSamples, std::make_index_sequence<5>()); break;
        case 6: runSections(samples, numSamples, std::make_index_sequence<6>()); break;
        case 7: runSections(samples, numSamples, std::make_index_sequence<7>()); break;
        default: runSections(samples, numSamples, std::make_index_sequence<8>()); break;
    }
}

// The same loop over two channels, each with its own instance's states and matrices: the arithmetic of each
// channel is that of runSections, so a channel sounds the same alone or beside its twin.
template <size_t... Section>
void CleanSVF::runSectionsPair(CleanSVF& right, float* leftSamples, float* rightSamples, int numSamples,
                               std::index_sequence<Section...>) noexcept
{
    double a[] = { s1[Section]... }, b[] = { s2[Section]... };
    double c[] = { right.s1[Section]... }, d[] = { right.s2[Section]... };
    const SectionMatrix m[] = { matrices[Section]... };
    const SectionMatrix n[] = { right.matrices[Section]... };

    for (int i = 0; i < numSamples; ++i)
    {
        double u = leftSamples[i], v = rightSamples[i];
        const auto step = [&](size_t k) {
            const double sa = a[k], sb = b[k], sc = c[k], sd = d[k];
            a[k] = m[k].s1U * u + m[k].s1S1 * sa + m[k].s1S2 * sb;
            c[k] = n[k].s1U * v + n[k].s1S1 * sc + n[k].s1S2 * sd;
            b[k] = m[k].s2U * u + m[k].s2S1 * sa + m[k].s2S2 * sb;
            d[k] = n[k].s2U * v + n[k].s2S1 * sc + n[k].s2S2 * sd;
            u = m[k].outU * u + m[k].outS1 * sa + m[k].outS2 * sb;
            v = n[k].outU * v + n[k].outS1 * sc + n[k].outS2 * sd;
        };
        (step(Section), ...);

        const auto yl = (float) u, yr = (float) v;
        if (std::isfinite(yl) && std::isfinite(yr))
        {
            leftSamples[i] = yl;
            rightSamples[i] = yr;
            continue;
        }
        // A channel that is no number restarts from silence, as it would alone.
        if (std::isfinite(yl))
            leftSamples[i] = yl;
        else
        {
            leftSamples[i] = 0.0f;
            reset();
            ((a[Section] = s1[Section], b[Section] = s2[Section]), ...);
        }
        if (std::isfinite(yr))
            rightSamples[i] = yr;
        else
        {
            rightSamples[i] = 0.0f;
            right.reset();
            ((c[Section] = right.s1[Section], d[Section] = right.s2[Section]), ...);
        }
    }
    ((s1[Section] = a[Section], s2[Section] = b[Section]), ...);
    ((right.s1[Section] = c[Section], right.s2[Section] = d[Section]), ...);
}

void CleanSVF::processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples)
{
    auto* twin = dynamic_cast<CleanSVF*>(&right);
    if (twin == nullptr || activeSections < 1 || twin->activeSections != activeSections)
    {
        FilterTopology::processBlockPair(right, leftSamples, rightSamples, numSamples);
        return;
    }
    if (matricesDirty)
        refreshMatrices();
    if (twin->matricesDirty)
        twin->refreshMatrices();

    switch (activeSections)
    {
        case 1: runSectionsPair(*twin, leftSamples, rightSamples, numSamples, std::make_index_sequence<1>()); break;
        case 2: runSectionsPair(*twin, leftSamples, rightSamples, numSamples, std::make_index_sequence<2>()); break;
        case 3: runSectionsPair(*twin, leftSamples, rightSamples, numSamples, std::make_index_sequence<3>()); break;
        case 4: runSectionsPair(*twin, leftSamples, rightSamples, numSamples, std::make_index_sequence<4>()); break;
        case 5: runSectionsPair(*twin, leftSamples, rightSamples, numSamples, std::make_index_sequence<5>()); break;
        case 6: runSectionsPair(*twin, leftSamples, rightSamples, numSamples, std::make_index_sequence<6>()); break;
        case 7: runSectionsPair(*twin, leftSamples, rightSamples, numSamples, std::make_index_sequence<7>()); break;
        default: runSectionsPair(*twin, leftSamples, rightSamples, numSamples, std::make_index_sequence<8>()); break;
    }
}

float CleanSVF::getMagnitudeForFrequency(float frequency, float rate) const
{
    return FilterMath::sectionCascadeMagnitude(sections(), frequency, rate);
}

//==============================================================================
void LinearSVF::prepare(const juce::dsp::ProcessSpec& spec)
{
    prepareRate(spec);
    updateSlowCoefficients();
    computeCoefficients();
    reset();
}

void LinearSVF::setFilterType(FilterType type)
{
    CleanSVF::setFilterType(type);
    updateSlowCoefficients();
    computeCoefficients();
}

float LinearSVF::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    const float nominal = juce::jlimit(20.0f, 0.499f * rate, cutoff);
    return FilterMath::sectionCascadeMagnitude(sections(), frequency, rate, prewarpTan(nominal / rate));
}

//==============================================================================
void UnifiedSVF::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
    computeCoefficients();
}

void UnifiedSVF::reset()
{
    s1.fill(0.0);
    s2.fill(0.0);
}

void UnifiedSVF::setFilterParams(float newCutoff, float newResonance, float drive, float order)
{
    cutoff = newCutoff;
    sectionCount = juce::jlimit(1.0f, 8.0f, order);

    if (usesShelfParameters(filterType))
    {
        const float boost = newResonance * 48.0f / 10.0f - 24.0f;
        gainTerm = juce::jlimit(0.1f, 20.0f, boost * 3.5f + 0.5f);
        resonance = drive;
    }
    else
    {
        resonance = newResonance;
        gainTerm = juce::jlimit(0.1f, 20.0f, drive * 3.5f + 0.5f);
    }
    computeCoefficients();
}

namespace
{
// Peak gain of a two-pole low-pass with damping k (1 / Q), and the damping that gives a peak gain.
double lowPassPeak(double k) noexcept { return k >= std::sqrt(2.0) ? 1.0 : 1.0 / (k * std::sqrt(1.0 - k * k / 4.0)); }

double dampingForPeak(double peak) noexcept
{
    return peak <= 1.0 ? std::sqrt(2.0) : std::sqrt(2.0 * (1.0 - std::sqrt(1.0 - 1.0 / (peak * peak))));
}

// Largest gain of n cascaded low-passes (damping k) at the frequencies where their total phase is an odd
// multiple of pi, each section then turning by (2m + 1) pi / n.
double loopGainAtPhaseCrossings(double k, int n) noexcept
{
    double worst = 0.0;
    for (int m = 0; (2 * m + 1) < n; ++m)
    {
        const double phase = (2 * m + 1) * juce::MathConstants<double>::pi / n;
        double w = 1.0; // a quarter turn per section sits at the corner
        if (std::abs(phase - juce::MathConstants<double>::halfPi) > 1e-9)
        {
            const double t = std::tan(phase);
            w = (-k + std::copysign(std::sqrt(k * k + 4.0 * t * t), t)) / (2.0 * t);
        }
        const double section = 1.0 / std::hypot(1.0 - w * w, k * w);
        worst = std::max(worst, std::pow(section, n));
    }
    return std::max(worst, 1e-12);
}
} // namespace

void UnifiedSVF::computeCoefficients()
{
    if (sampleRate <= 0.0)
        return;

    const float limited = cutoff < 20.0f ? 20.0f : std::min(cutoff, 0.48f * (float) sampleRate);
    sectionG = std::min(prewarpTan(limited / (float) sampleRate), 0.97f);

    const float r = resonance > 0.01f ? 1.0f / (2.0f * resonance) : 1.0f;
    const int n = roundedSections();
    // Cascading n sections narrows the pass band; extra damping keeps the corner near the cutoff.
    const float compensation = n >= 2 ? 1.0f / std::sqrt(std::pow(2.0f, 1.0f / (float) n) - 1.0f) - 1.0f : 0.0f;
    const float q = resonance / 0.707f;
    const double designed = std::max(std::max(r, 0.05f) * (1.0f + compensation / (1.0f + q * q)), 0.05f);

    // Stacking n resonant sections would raise the peak to the n-th power of one section's (2.6e10 for eight
    // sections at the highest resonance); share the peak of one section out over the cascade instead.
    const double cascadePeak = std::pow(lowPassPeak(designed), 1.0 / n);
    damping = (float) std::max(designed, dampingForPeak(cascadePeak));

    // The global loop rings where the cascade's phase turns by an odd multiple of pi; keeping the loop gain there
    // at most 0.5 keeps it stable and lets it ring out well within a second even at 20 Hz.
    const double stableLimit = 0.5 / loopGainAtPhaseCrossings(damping, n);
    feedback = n >= 2
                   ? (float) std::min({ 1.0 - 1.0 / (1.0 + (double) gainTerm * (double) gainTerm), 0.995, stableLimit })
                   : 0.0f;

    const double g = sectionG;
    invDenominator = 1.0 / (1.0 + g * (double) damping + g * g);
    sectionLowPassGain = g * g * invDenominator;
    invLoopDenominator = 1.0 / (1.0 + (double) feedback * std::pow(sectionLowPassGain, n));
}

namespace
{
// State protection: non-finite states restart from 0, huge ones are bent back below 1e8.
inline double protectState(double s) noexcept
{
    if (! std::isfinite(s))
        return 0.0;
    if (std::abs(s) > 1e8)
        return 1e8 * (double) FilterMath::rationalSoftClip((float) (s / 1e8));
    return s;
}

// What a section contributes to the output by response type; prev is the previous tap (the input first).
template <typename T>
inline T unifiedTap(int type, T hp, T bp, T lp, T prev, double gainTerm) noexcept
{
    switch (type)
    {
        case HP: return hp;
        case BP: return bp;
        case Notch: return hp + lp;
        case LowShelf: return prev + (gainTerm - 1.0) * lp;
        case HighShelf: return prev + (gainTerm - 1.0) * hp;
        case Peak: return prev + (gainTerm - 1.0) * bp;
        default: return lp;
    }
}
} // namespace

float UnifiedSVF::processSample(float x)
{
    const double g = sectionG, k = damping, invD = invDenominator, a = sectionLowPassGain;
    const int n = roundedSections();

    // Each section's low-pass output is a u + beta; chaining them gives the loop in closed form.
    double chainState = 0.0;
    for (size_t i = 0; i < (size_t) n; ++i)
        chainState = a * chainState + g * s1[i] + s2[i] - a * (s2[i] + (k + g) * s1[i]);
    const double fb = feedback;
    double u = ((double) x - fb * chainState) * invLoopDenominator;

    std::array<double, 9> taps {};
    taps[0] = x;
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const double hp = (u - s2[i] - (k + g) * s1[i]) * invD;
        const double bp = g * hp + s1[i];
        const double lp = g * bp + s2[i];
        s1[i] = protectState(2.0 * bp - s1[i]);
        s2[i] = protectState((2.0 * lp - s2[i]) * 0.999999);
        taps[i + 1] = unifiedTap(filterType, hp, bp, lp, taps[i], gainTerm);
        u = lp;
    }
    for (size_t i = (size_t) n; i < 8; ++i)
        s1[i] = s2[i] = 0.0;

    const int m = std::min(n, (int) sectionCount);
    const double f = (double) sectionCount - m;
    const double y = taps[(size_t) m] * (1.0 - f) + taps[(size_t) std::min(n, m + 1)] * f;
    return std::isfinite(y) ? (float) y : 0.0f;
}

float UnifiedSVF::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    // The bilinear transform maps the drawn frequency exactly; the integrator gain is the processing one.
    const float limited = cutoff < 20.0f ? 20.0f : std::min(cutoff, 0.48f * rate);
    const double g = std::min(prewarpTan(limited / rate), 0.97f);
    const double w = std::min((double) frequency / (double) rate, 0.4999);
    const double omega = std::tan(juce::MathConstants<double>::pi * w) / g;

    using C = std::complex<double>;
    const C s(0.0, omega);
    const C den = 1.0 + (double) damping * s + s * s;
    const C lpSection = 1.0 / den, bpSection = s / den, hpSection = s * s / den;
    const int n = roundedSections();

    C u = 1.0 / (1.0 + (double) feedback * std::pow(lpSection, n));
    std::array<C, 9> taps {};
    taps[0] = 1.0;
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        taps[i + 1] = unifiedTap<C>(filterType, hpSection * u, bpSection * u, lpSection * u, taps[i], gainTerm);
        u *= lpSection;
    }

    const int m = std::min(n, (int) sectionCount);
    const double f = (double) sectionCount - m;
    return (float) std::abs(taps[(size_t) m] * (1.0 - f) + taps[(size_t) std::min(n, m + 1)] * f);
}
