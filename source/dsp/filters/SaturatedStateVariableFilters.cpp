#include "dsp/filters/SaturatedStateVariableFilters.h"

#include <atomic>
#include <cmath>

using FilterMath::prewarpTan;
using FilterMath::rationalSoftClip;

namespace
{
// Every instance draws its own tolerances: a process-wide sequence, started from the clock, so that left, right
// and display instances (and two runs of the program) differ.
juce::int64 nextToleranceSeed() noexcept
{
    static std::atomic<juce::uint64> sequence { (juce::uint64) juce::Time::getHighResolutionTicks() };
    auto z = sequence.fetch_add(0x9e3779b97f4a7c15ull) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (juce::int64)(z ^ (z >> 31));
}

// Bends a state back inside about +/-2.5 and lets it leak slowly, so a saturated section can never run away.
inline double softLimitState(double s) noexcept
{
    return 3.0 * (double) rationalSoftClip((float) (s / 3.0)) * 0.999999;
}

inline float limitTo49Percent(float cutoff, double sampleRate) noexcept
{
    return cutoff < 20.0f ? 20.0f : std::min(cutoff, 0.49f * (float) sampleRate);
}
} // namespace

//==============================================================================
SaturatedSVF::SaturatedSVF()
{
    using R = ParamRow;
    setParamSets({ R::C1, R::R1, R::D2, R::S2 }, { R::C2, R::B2, R::D3, R::S3 });
    seedTolerances(nextToleranceSeed());
}

void SaturatedSVF::seedTolerances(juce::int64 seed)
{
    juce::Random random(seed);
    for (auto& t : tolerance)
        t = 1.0f + 0.015f * (2.0f * random.nextFloat() - 1.0f);
}

void SaturatedSVF::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    setFilterType((FilterType) filterType);
    FilterMath::fillButterworthQ(butterworthQ);
    reset();
}

void SaturatedSVF::reset()
{
    s1.fill(0.0);
    s2.fill(0.0);
}

void SaturatedSVF::setFilterType(FilterType type)
{
    filterType = type;
    outputMix = FilterMath::basicMixRow(type);
}

void SaturatedSVF::setFilterParams(float newCutoff, float newResonance, float drive, float order)
{
    cutoff = newCutoff;
    resonance = newResonance;
    driveGain = juce::jlimit(1.0, 20.0, 1.0 + 10.0 * (double) drive / 100.0);
    makeup = 1.0 / driveGain;

    if (slowCounter == 0)
    {
        // Type 11 counts as a shelf here while the basic mix plays it as a low-pass: a low-pass with the shelf's
        // section count and no resonance.
        const auto slope = FilterMath::mapSlope(order, newResonance, filterType);
        stageCount = slope.stageCount;
        boostDb = slope.takesResonanceAsBoost ? (double) slope.boostDb : 0.0;
        if (filterType == Peak)
            peakQ = slope.peakQ;
        updateSlowCoefficients();
    }

    computeCoefficients();
    slowCounter = slowCounter + 1 >= slowInterval ? 0 : slowCounter + 1;
}

void SaturatedSVF::updateSlowCoefficients()
{
    const auto layout = FilterMath::layoutSections(stageCount, butterworthQ);
    activeSections = layout.activeSections;
    for (size_t k = (size_t) activeSections; k < 8; ++k)
    {
        s1[k] *= 0.5;
        s2[k] *= 0.5;
    }

    const float sections = std::max(stageCount, 0.001f);
    invOrder = 1.0f / sections;

    // The resonance is a level of (3 res - 3) dB, shared out over the whole sections of the cascade.
    const float share = usesShelfParameters(filterType)
                            ? 1.0f
                            : FilterMath::lookupNthRoot(std::pow(10.0f, (3.0f * resonance - 3.0f) / 20.0f),
                                                        (int) sections);
    for (size_t k = 0; k < 8; ++k)
        sectionQ[k] = share * layout.q[k];

    slowWet = layout.wet;
    slowShelfGain = (float) std::pow(10.0, boostDb / (20.0 * (double) sections));
}

void SaturatedSVF::computeCoefficients()
{
    const float g = prewarpTan(limitTo49Percent(cutoff, sampleRate) / (float) sampleRate);
    for (size_t k = 0; k < 8; ++k)
        stageG[k] = g * tolerance[k];
    stageGain.fill(slowShelfGain);
    wet = slowWet;

    const auto sections = (size_t) std::max(activeSections, 1);
    const float bellR = std::max(1.0f / (2.0f * FilterMath::bellQ(peakQ, (float) boostDb)), 0.01f);
    for (size_t k = 0; k < sections; ++k)
    {
        stageR[k] = filterType == Peak ? bellR : std::max(1.0f / (2.0f * sectionQ[k]), 0.01f);
        loopGain[k] = (double) stageG[k] + 2.0 * (double) stageR[k];
        linearGain[k] = 1.0 / (1.0 + (double) stageG[k] * loopGain[k]);
    }
}

// Solves v = state + g makeup tanh(drive (e - k2 v)) for the band-pass value v.
//
// The root lies between the state and the linear solution (where the tanh would be its own argument), and the
// tanh's argument keeps one sign over that span, largest in magnitude at the state. So the iteration starts
// at the linear solution, and the tanh counts as saturated when its argument is beyond 6 even there. Judged
// at the state instead, a high cutoff (a stiff loop, g k2 >> 1) looks saturated while its root sits near
// the linear solution; the shortcut then lands far off, pins the states at their limits and keeps the
// section ringing forever.
double SaturatedSVF::solveBandPass(double state, double e, size_t section) const noexcept
{
    const double g = stageG[section], k2 = loopGain[section];
    const double linear = (state + g * e) * linearGain[section];
    const double a = driveGain * (e - k2 * linear);
    const double reach = g * makeup;

    // Far into saturation the tanh is flat: take it as fully saturated and spare the iteration.
    if (std::abs(a) > 6.0)
        return state + reach * (a > 0.0 ? 1.0 : -1.0);

    double v = linear;
    for (int step = 0; step < 4; ++step)
    {
        const double t = (double) FilterMath::fastTanh((float) (driveGain * (e - k2 * v)));
        const double f = state + reach * t - v;
        double slope = -g * k2 * std::max(1.0 - t * t, 0.001) - 1.0;
        if (std::abs(slope) < 1e-6)
            slope = slope >= 0.0 ? 1e-6 : -1e-6;
        v -= juce::jlimit(-0.5, 0.5, f / slope);
    }
    return std::isfinite(v) ? v : state;
}

float SaturatedSVF::processSample(float x)
{
    if (activeSections < 1)
        return x;

    const auto& c = outputMix;
    double u = x;
    for (size_t k = 0; k < (size_t) activeSections; ++k)
    {
        const double g = stageG[k], twoR = 2.0 * (double) stageR[k], k2 = loopGain[k];
        const double lift = (double) stageGain[k] - 1.0, w = wet[k];
        const double e = u - s2[k];

        const double v = solveBandPass(s1[k], e, k);
        const double lp = s2[k] + g * v, hp = e - k2 * v;
        s1[k] = softLimitState(2.0 * v - s1[k]);
        s2[k] = softLimitState(2.0 * lp - s2[k]);

        const double y = c[0] * u + (c[1] + c[4] * lift) * lp + (c[2] + c[5] * lift) * twoR * v
                         + (c[3] + c[6] * lift) * hp;
        u = u * (1.0 - w) + y * w;
    }
    return std::isfinite(u) ? (float) u : 0.0f;
}

float SaturatedSVF::getMagnitudeForFrequency(float frequency, float rate) const
{
    // The linearised filter; the saturation is not drawn.
    return FilterMath::sectionCascadeMagnitude({ outputMix, stageG, stageR, wet, stageGain }, frequency, rate);
}

//==============================================================================
SaturatedStageSVF::SaturatedStageSVF()
{
    using R = ParamRow;
    setParamSets({ R::C1, R::R1, R::D4, R::S2 }, { R::C2, R::B2, R::D5, R::S3 });
}

void SaturatedStageSVF::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    invSampleRate = (float) (1.0 / sampleRate);
    maxCutoff = 0.49f * (float) sampleRate;
    setFilterType((FilterType) filterType);
    FilterMath::fillButterworthQ(butterworthQ);
    reset();
}

void SaturatedStageSVF::reset()
{
    s1.fill(0.0);
    s2.fill(0.0);
    dcState.fill(0.0);
}

bool SaturatedStageSVF::statesAreZero() const noexcept
{
    for (size_t k = 0; k < 8; ++k)
        if (s1[k] != 0.0 || s2[k] != 0.0 || dcState[k] != 0.0)
            return false;
    return true;
}

void SaturatedStageSVF::setFilterType(FilterType type)
{
    filterType = type;
    outputMix = FilterMath::fullMixRow(type);
}

void SaturatedStageSVF::mapDrive(float drive) noexcept
{
    driveGain = juce::jlimit(1.0, 20.0, 1.0 + ((double) drive / 100.0) * 10.0 * (double) driveScale);
    makeup = 1.0 / driveGain;
    bias = 0.5 * driveGain;
    biasOut = (double) rationalSoftClip((float) bias);
}

void SaturatedStageSVF::setFilterParams(float newCutoff, float newResonance, float drive, float order)
{
    cutoff = newCutoff;
    resonance = newResonance;

    if (slowCounter == 0)
    {
        const float o = order * 0.0833333f;
        const auto slope = FilterMath::mapSlope(order, newResonance, filterType);
        stageCount = slope.stageCount;
        boostDb = slope.takesResonanceAsBoost ? slope.boostDb : 0.0f;
        if (filterType == Peak)
            peakQ = slope.peakQ;
        else if (slope.takesResonanceAsBoost)
            resonance = 0.5f + 9.5f * o / 8.0f;
        updateSlowCoefficients();
    }

    // After the slow update, so that the drive is shared over the section count in force from the first call on.
    mapDrive(drive);
    computeCoefficients();
    slowCounter = slowCounter + 1 >= slowInterval ? 0 : slowCounter + 1;
}

void SaturatedStageSVF::updateSlowCoefficients()
{
    const auto layout = FilterMath::layoutSections(stageCount, butterworthQ);
    activeSections = layout.activeSections;
    sectionQ = layout.q;
    wet = layout.wet;
    for (size_t k = (size_t) activeSections; k < 8; ++k)
    {
        s1[k] *= 0.5;
        s2[k] *= 0.5;
        dcState[k] *= 0.5;
    }

    invOrder = 1.0f / std::max(stageCount, 0.001f);
    driveScale = 1.0f / (float) std::max(activeSections, 1);
    sectionGain.fill(std::pow(10.0f, boostDb * 0.05f * invOrder));
}

void SaturatedStageSVF::computeCoefficients()
{
    const float limited = cutoff < 20.0f ? 20.0f : std::min(cutoff, maxCutoff);
    sectionG.fill(prewarpTan(limited * invSampleRate));

    const auto sections = (size_t) std::max(activeSections, 1);
    if (filterType == Peak)
    {
        const float r = std::max(1.0f / (2.0f * FilterMath::bellQ(peakQ, boostDb)), 0.01f);
        for (size_t k = 0; k < sections; ++k)
            sectionR[k] = r;
        return;
    }

    // A resonance peak of 2.4 res dB above a Q of sqrt 2, shared out over the sections.
    const bool shelf = filterType == LowShelf || filterType == HighShelf || filterType == LsPeakHs;
    const float resonanceGain = shelf ? 1.0f : std::pow(10.0f, invOrder * (2.4f * resonance / 20.0f + 0.150515f));
    for (size_t k = 0; k < sections; ++k)
        sectionR[k] = std::max(1.0f / (2.0f * resonanceGain * sectionQ[k]), 0.01f);
}

float SaturatedStageSVF::processSample(float x)
{
    const auto& c = outputMix;
    double u = x;

    for (size_t k = 0; k < (size_t) activeSections; ++k)
    {
        const double g = sectionG[k], twoR = 2.0 * (double) sectionR[k], k2 = g + twoR;
        const double lift = (double) sectionGain[k] - 1.0, w = wet[k];

        const double hp = (u - s2[k] - k2 * s1[k]) / (1.0 + g * k2);
        const double bp = s1[k] + g * hp;
        const double lp = s2[k] + g * bp;
        s1[k] = 2.0 * bp - s1[k];
        s2[k] = 2.0 * lp - s2[k];

        const double y = c[0] * u + (c[1] + c[4] * lift) * lp + (c[2] + c[5] * lift) * twoR * bp
                         + (c[3] + c[6] * lift) * hp;

        // Biased so the shaping is asymmetric; the bias's own image is taken off, so silence stays silence.
        double z = (double) rationalSoftClip((float) (y * driveGain + bias)) - biasOut;
        dcState[k] = 0.0005 * z + 0.9995 * dcState[k];
        z -= dcState[k];

        u = u * (1.0 - w) + z * w;
    }

    if (! std::isfinite(u))
    {
        reset();
        return 0.0f;
    }
    return (float) (u * makeup);
}

float SaturatedStageSVF::getMagnitudeForFrequency(float frequency, float rate) const
{
    // The linear sections; waveshaper, DC blocker and make-up are not drawn.
    return FilterMath::sectionCascadeMagnitude({ outputMix, sectionG, sectionR, wet, sectionGain }, frequency, rate);
}
