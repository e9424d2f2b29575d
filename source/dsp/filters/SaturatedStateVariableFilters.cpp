#include "dsp/filters/SaturatedStateVariableFilters.h"

#include <algorithm>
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

inline float limitTo49Percent(float cutoff, double sampleRate) noexcept
{
    return cutoff < 20.0f ? 20.0f : std::min(cutoff, 0.49f * (float) sampleRate);
}

// The largest magnitude of the second derivative of tanh, 4 / (3 sqrt 3), halved.
constexpr double halfTanhCurvature = 0.3849001794597505;
// A solve stops once what a full Newton step leaves of its error (curvature d^2) is below this share of
// the value found: far below the float precision the states are kept in. A step that was limited, or taken
// with the floor on the slope, says less about the error, and only one that changes nothing at that
// precision stops the solve.
constexpr double settledShare = 1.0e-10;
constexpr double settledStep = 1.0e-12;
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
        // f(v) = state + g makeup tanh(drive (e - k2 v)) - v: |f'| >= 1, |f''| <= g drive k2^2 max|tanh''|.
        curvature[k] = halfTanhCurvature * (double) stageG[k] * driveGain * loopGain[k] * loopGain[k];
    }
}

template <typename Lanes>
struct SaturatedSVF::Section
{
    using V = typename Lanes::Value;
    V g, twoR, k2, lift, wet, linearGain, reach, drive, curvature;
    V mix[7];
};

SaturatedSVF::Section<SolverLanes::ScalarLanes> SaturatedSVF::sectionOf(size_t k) const noexcept
{
    const double g = stageG[k];
    Section<SolverLanes::ScalarLanes> s { g,
                                          2.0 * (double) stageR[k],
                                          loopGain[k],
                                          (double) stageGain[k] - 1.0,
                                          wet[k],
                                          linearGain[k],
                                          g * makeup,
                                          driveGain,
                                          curvature[k],
                                          {} };
    std::copy(outputMix.begin(), outputMix.end(), s.mix);
    return s;
}

// Solves v = state + g makeup tanh(drive (e - k2 v)) for the band-pass value v.
//
// The root lies between the state and the linear solution (where the tanh would be its own argument), and the
// tanh's argument keeps one sign over that span, largest in magnitude at the state. So the iteration starts
// at the linear solution, and the tanh counts as saturated when its argument is beyond 6 even there. Judged
// at the state instead, a high cutoff (a stiff loop, g k2 >> 1) looks saturated while its root sits near
// the linear solution; the shortcut then lands far off, pins the states at their limits and keeps the
// section ringing forever.
//
// A lane stops iterating once settled (settledShare, settledStep); its value then stays as it is while the
// other lane goes on.
template <typename Lanes>
typename Lanes::Value SaturatedSVF::solveBandPass(const Section<Lanes>& s, typename Lanes::Value state,
                                                  typename Lanes::Value e) const noexcept
{
    using L = Lanes;
    using V = typename L::Value;
    const V zero = L::broadcast(0.0), one = L::broadcast(1.0);
    const V linear = (state + s.g * e) * s.linearGain;
    const V a = s.drive * (e - s.k2 * linear);

    // Far into saturation the tanh is flat: take it as fully saturated and spare the iteration.
    const auto saturated = L::less(L::broadcast(6.0), L::abs(a));
    const V shortcut = state + s.reach * L::select(L::greater(a, zero), one, L::broadcast(-1.0));
    auto running = L::andNot(L::allLanes(), saturated);
    if (L::none(running))
        return shortcut;

    const V floorSech2 = L::broadcast(0.001), tinySlope = L::broadcast(1e-6), stepLimit = L::broadcast(0.5);
    V v = linear;
    for (int step = 0; step < newtonSteps; ++step)
    {
        const V t = L::fastTanh(s.drive * (e - s.k2 * v));
        const V f = state + s.reach * t - v;
        const V sech2 = one - t * t;
        V slope = -s.g * s.k2 * L::max(sech2, floorSech2) - one;
        if (const auto tiny = L::less(L::abs(slope), tinySlope); ! L::none(tiny))
            slope = L::select(tiny, L::select(L::atLeast(slope, zero), tinySlope, -tinySlope), slope);
        const V ratio = f / slope;
        const V delta = L::clamp(ratio, stepLimit);
        const V next = v - delta;
        v = L::select(running, next, v);
        if (! stopEarly)
            continue;
        const auto fullStep = L::both(L::atLeast(sech2, floorSech2), L::equal(delta, ratio));
        const auto settledFull = L::lessOrEqual(s.curvature * delta * delta, L::broadcast(settledShare) * L::abs(next));
        const auto settledPartial = L::lessOrEqual(L::abs(delta), L::broadcast(settledStep) * L::abs(next));
        running = L::andNot(running, L::either(L::both(fullStep, settledFull), L::andNot(settledPartial, fullStep)));
        if (L::none(running))
            break;
    }
    return L::select(saturated, shortcut, L::select(L::isFinite(v), v, state));
}

template <typename Lanes>
inline typename Lanes::Value SaturatedSVF::runSection(const Section<Lanes>& s, typename Lanes::Value& state1,
                                                      typename Lanes::Value& state2,
                                                      typename Lanes::Value u) const noexcept
{
    using L = Lanes;
    using V = typename L::Value;
    // Bends a state back inside about +/-2.5 and lets it leak slowly, so a saturated section can never run away.
    const auto softLimit = [](V x) {
        return L::broadcast(3.0) * L::saturate(x / L::broadcast(3.0)) * L::broadcast(0.999999);
    };
    const auto& c = s.mix;
    const V e = u - state2;
    const V v = solveBandPass(s, state1, e);
    const V lp = state2 + s.g * v, hp = e - s.k2 * v;
    const V two = L::broadcast(2.0);
    state1 = softLimit(two * v - state1);
    state2 = softLimit(two * lp - state2);

    const V y = c[0] * u + (c[1] + c[4] * s.lift) * lp + (c[2] + c[5] * s.lift) * s.twoR * v
                + (c[3] + c[6] * s.lift) * hp;
    return u * (L::broadcast(1.0) - s.wet) + y * s.wet;
}

float SaturatedSVF::processSample(float x)
{
    if (activeSections < 1)
        return x;

    double u = x;
    for (size_t k = 0; k < (size_t) activeSections; ++k)
        u = runSection(sectionOf(k), s1[k], s2[k], u);
    return finishSample(u);
}

void SaturatedSVF::processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples)
{
    auto* twin = dynamic_cast<SaturatedSVF*>(&right);
    if (SolverLanes::hasPairLanes && twin != nullptr && twin != this && activeSections >= 1
        && twin->activeSections == activeSections)
        processPair(*twin, leftSamples, rightSamples, numSamples);
    else
        FilterTopology::processBlockPair(right, leftSamples, rightSamples, numSamples);
}

void SaturatedSVF::processPair(SaturatedSVF& twin, float* leftSamples, float* rightSamples, int numSamples) noexcept
{
#if defined(__GNUC__) && defined(__SSE2__)
    using L = SolverLanes::PairLanes;
    using V = L::Value;
    const auto sections = (size_t) activeSections;
    Section<L> pair[8];
    V a[8], b[8];
    const auto both = [](double l, double r) { return V { l, r }; };
    const auto load = [&] {
        for (size_t k = 0; k < sections; ++k)
        {
            a[k] = both(s1[k], twin.s1[k]);
            b[k] = both(s2[k], twin.s2[k]);
        }
    };
    const auto store = [&] {
        for (size_t k = 0; k < sections; ++k)
        {
            s1[k] = a[k][0];
            twin.s1[k] = a[k][1];
            s2[k] = b[k][0];
            twin.s2[k] = b[k][1];
        }
    };
    for (size_t k = 0; k < sections; ++k)
    {
        const auto l = sectionOf(k), r = twin.sectionOf(k);
        auto& p = pair[k];
        p = { both(l.g, r.g),
              both(l.twoR, r.twoR),
              both(l.k2, r.k2),
              both(l.lift, r.lift),
              both(l.wet, r.wet),
              both(l.linearGain, r.linearGain),
              both(l.reach, r.reach),
              both(l.drive, r.drive),
              both(l.curvature, r.curvature),
              {} };
        for (size_t m = 0; m < 7; ++m)
            p.mix[m] = both(l.mix[m], r.mix[m]);
    }

    load();
    for (int i = 0; i < numSamples; ++i)
    {
        V u = both((double) leftSamples[i], (double) rightSamples[i]);
        for (size_t k = 0; k < sections; ++k)
            u = runSection(pair[k], a[k], b[k], u);
        const float yl = finishSample(u[0]), yr = twin.finishSample(u[1]);
        if (std::isfinite(yl) && std::isfinite(yr))
        {
            leftSamples[i] = yl;
            rightSamples[i] = yr;
            continue;
        }
        // An output beyond float restarts its channel from silence, as the guarded loop would.
        store();
        keepFinite(*this, leftSamples[i], yl);
        keepFinite(twin, rightSamples[i], yr);
        load();
    }
    store();
#else
    juce::ignoreUnused(twin, leftSamples, rightSamples, numSamples);
#endif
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

inline double SaturatedStageSVF::runSection(size_t k, double u) noexcept
{
    const auto& c = outputMix;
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

    return u * (1.0 - w) + z * w;
}

inline float SaturatedStageSVF::finishSample(double u) noexcept
{
    if (! std::isfinite(u))
    {
        reset();
        return 0.0f;
    }
    return (float) (u * makeup);
}

float SaturatedStageSVF::processSample(float x)
{
    double u = x;
    for (size_t k = 0; k < (size_t) activeSections; ++k)
        u = runSection(k, u);
    return finishSample(u);
}

void SaturatedStageSVF::processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples)
{
    auto* twin = dynamic_cast<SaturatedStageSVF*>(&right);
    if (twin == nullptr || twin->activeSections != activeSections)
    {
        FilterTopology::processBlockPair(right, leftSamples, rightSamples, numSamples);
        return;
    }
    const auto sections = (size_t) std::max(activeSections, 0);
    for (int i = 0; i < numSamples; ++i)
    {
        double u = leftSamples[i], v = rightSamples[i];
        for (size_t k = 0; k < sections; ++k)
        {
            u = runSection(k, u);
            v = twin->runSection(k, v);
        }
        keepFinite(*this, leftSamples[i], finishSample(u));
        keepFinite(*twin, rightSamples[i], twin->finishSample(v));
    }
}

float SaturatedStageSVF::getMagnitudeForFrequency(float frequency, float rate) const
{
    // The linear sections; waveshaper, DC blocker and make-up are not drawn.
    return FilterMath::sectionCascadeMagnitude({ outputMix, sectionG, sectionR, wet, sectionGain }, frequency, rate);
}
