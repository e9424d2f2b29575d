#include "dsp/filters/AnalogModelFilters.h"

#include <algorithm>
#include <cmath>
#include <complex>

using FilterMath::rationalSoftClip;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Drawn frequency over the drawn cutoff, both through the exact tangent.
inline double curveOmega(float frequency, double sampleRate, double cutoffGain) noexcept
{
    return std::tan(pi * (double) frequency / sampleRate) / cutoffGain;
}

// A state that ran away (or is not a number) makes the sample start from silence.
inline bool statesRanAway(double a, double b) noexcept { return ! (std::abs(a) <= 50.0 && std::abs(b) <= 50.0); }

inline double saturate(double x) noexcept { return (double) rationalSoftClip((float) x); }

// The largest magnitude of the second derivative of tanh, 4 / (3 sqrt 3), halved.
constexpr double halfTanhCurvature = 0.3849001794597505;
// A solve stops once what a full Newton step leaves of its error (curvature d^2) is below this share of the
// value found, far below the float precision of the saturator's argument.
constexpr double settledShare = 1.0e-10;
} // namespace

//==============================================================================
// OberheimFilter
//==============================================================================
void OberheimFilter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void OberheimFilter::reset()
{
    s1.fill(0.0);
    s2.fill(0.0);
}

void OberheimFilter::setFilterType(FilterType type)
{
    filterType = type;
    // As the full table, except that the peak is the stage's low-pass plus high-pass less twice its band-pass.
    outputMix = type == Peak ? std::array<double, 7> { 0, 1, -2, 1, 0, 0, 0 } : FilterMath::fullMixRow(type);
}

void OberheimFilter::setFilterParams(float newCutoff, float newResonance, float drive, float order)
{
    cutoff = newCutoff;
    resonance = newResonance;
    boostDb = newResonance;
    driveGain = juce::jlimit(1.0f, 20.0f, 1.0f + 9.0f * drive / 100.0f);
    stages = juce::jlimit(1.0f, 8.0f, order / 12.0f);
    computeCoefficients();
}

void OberheimFilter::computeCoefficients()
{
    if (sampleRate <= 0.0)
        return;

    g = std::min(FilterMath::prewarpCutoff(cutoff, (float) sampleRate), 0.97f);

    const float r = juce::jlimit(0.0f, 10.0f, resonance);
    const float resonanceGain = std::exp2(r / 10.0f * 24.0f * 0.05f * 3.321928f); // 10^(1.2 r / 10)
    stageGain.fill(std::exp2(boostDb / (stages * 20.0f) * 3.321928f));

    // The resonance gain over a Q of 1/sqrt 2, shared out over the whole stages.
    const auto column = juce::jlimit(
        0, 255, (int) (juce::jlimit(0.0f, 1.0f, (resonanceGain / 0.70710677f - 0.1f) / 19.9f) * 255.0f + 0.5f));
    const int wholeStages = std::min((int) stages, 8);
    const float root = FilterMath::getNthRootTable()[(size_t) std::max(wholeStages - 1, 0)][(size_t) column];

    // Butterworth pole damping of a 2N-pole cascade; the stages past N sit at the floor.
    const int n = std::min((int) std::ceil(stages), 8);
    for (size_t k = 0; k < 8; ++k)
    {
        const float theta = (float) (2 * k + 1) * juce::MathConstants<float>::pi / (4.0f * (float) n);
        const float t2 = theta * theta;
        const float cosine = 1.0f - t2 / 2.0f + t2 * t2 / 24.0f - t2 * t2 * t2 / 720.0f;
        damping[k] = std::max(2.0f * cosine / root, 0.04f);
        stageMix[k] = juce::jlimit(0.0f, 1.0f, stages - (float) k);
        linearGain[k] = 1.0 / ((double) g * (double) g + (double) damping[k] * (double) g + 1.0);
        // The residual's slope is at least 1 + g^2 >= 1, its second derivative at most (d g)^2 max|tanh''|.
        curvature[k] = halfTanhCurvature * (double) damping[k] * (double) damping[k] * (double) g * (double) g;
    }
}

template <typename Lanes>
struct OberheimFilter::Stage
{
    using V = typename Lanes::Value;
    V d, g, linearGain, curvature, lift, mix, drive, outputGain;
    V c[7];
};

OberheimFilter::Stage<SolverLanes::ScalarLanes> OberheimFilter::stageOf(size_t k) const noexcept
{
    Stage<SolverLanes::ScalarLanes> s { damping[k],
                                        g,
                                        linearGain[k],
                                        curvature[k],
                                        (double) stageGain[k] - 1.0,
                                        stageMix[k],
                                        (double) driveGain,
                                        1.0 + 0.15 * ((double) driveGain - 1.0),
                                        {} };
    std::copy(outputMix.begin(), outputMix.end(), s.c);
    return s;
}

// Solves a + h (1 + g^2) - in + tanh(d (g h + state1)) = 0 for the stage's high-pass node h, from the
// linear stage's high-pass (the root when the tanh is its own argument), so that a quiet stage settles in
// one step. A lane stops iterating once settled; its value then stays as it is while the other goes on.
template <typename Lanes>
typename Lanes::Value OberheimFilter::solveHighPass(const Stage<Lanes>& s, typename Lanes::Value in,
                                                    typename Lanes::Value state1,
                                                    typename Lanes::Value state2) const noexcept
{
    using L = Lanes;
    using V = typename L::Value;
    const V zero = L::broadcast(0.0), one = L::broadcast(1.0), two = L::broadcast(2.0);
    const V a = s.g * state1 + state2, slope0 = one + s.g * s.g;
    auto residual = [&](V h, V& t) {
        t = L::fastTanh(s.d * (s.g * h + state1));
        return a + h * slope0 - in + t;
    };

    const V h0 = (in - a - s.d * state1) * s.linearGain;
    V t = zero;
    V f = residual(h0, t);
    const auto above = L::greater(f, zero);
    V lo = L::select(above, h0 - two, h0), hi = L::select(above, h0, h0 + two);
    V h = h0;

    const V tinySlope = L::broadcast(1e-6), stepLimit = L::broadcast(0.25), half = L::broadcast(0.5);
    auto running = L::allLanes();
    for (int step = 0; step < newtonSteps; ++step)
    {
        V slope = slope0 + s.d * s.g * (one - t * t);
        if (const auto tiny = L::less(L::abs(slope), tinySlope); ! L::none(tiny))
            slope = L::select(tiny, L::select(L::atLeast(slope, zero), tinySlope, -tinySlope), slope);
        const V ratio = f / slope;
        const V delta = L::clamp(ratio, stepLimit);
        V next = h - delta;
        // A step onto an end of the bracket is kept: once converged, the step rounds to nothing and lands
        // exactly there, and bisecting then would throw the solution away.
        const auto outside = L::either(L::less(next, lo), L::greater(next, hi));
        next = L::select(outside, half * (lo + hi), next);
        h = L::select(running, next, h);
        if (stopEarly)
        {
            const auto settled = L::andNot(
                L::both(L::equal(delta, ratio),
                        L::lessOrEqual(s.curvature * delta * delta, L::broadcast(settledShare) * L::abs(next))),
                outside);
            running = L::andNot(running, settled);
            if (L::none(running))
                break;
        }

        if (step == newtonSteps - 1)
            break; // the last bracket would go unused
        V tNext = zero;
        const V fNext = residual(h, tNext);
        f = L::select(running, fNext, f);
        t = L::select(running, tNext, t);
        const auto nowAbove = L::greater(f, zero);
        hi = L::select(L::both(running, nowAbove), h, hi);
        lo = L::select(L::andNot(running, nowAbove), h, lo);
    }
    return L::select(L::isFinite(h), h, h0);
}

template <typename Lanes>
inline typename Lanes::Value OberheimFilter::runStage(const Stage<Lanes>& s, typename Lanes::Value& state1,
                                                      typename Lanes::Value& state2,
                                                      typename Lanes::Value x) const noexcept
{
    using L = Lanes;
    using V = typename L::Value;
    const auto& c = s.c;
    const V leak = L::broadcast(0.999999), two = L::broadcast(2.0);
    const V xs = L::broadcast(0.75) * L::saturate(x * s.drive);
    const V h = solveHighPass(s, xs, state1, state2);
    const V bp = s.g * h + state1;
    const V lp = s.g * bp + state2;
    state1 = leak * (two * bp - state1);
    state2 = leak * (two * lp - state2);

    // The make-up for the drive applies to what went through the saturator. The dry part of a shelf did
    // not; raised with it, it would compound over the stages (2.35^8, +59 dB, at full drive and slope).
    const V y = x * c[0]
                + s.outputGain
                      * (h * (c[3] + c[6] * s.lift) + bp * (c[2] + c[5] * s.lift) + lp * (c[1] + c[4] * s.lift));
    return x * (L::broadcast(1.0) - s.mix) + y * s.mix;
}

inline float OberheimFilter::finishSample(double x) noexcept
{
    // Only a sample that is not a number gets here; it must not stay in the states.
    if (! std::isfinite(x))
    {
        reset();
        return 0.0f;
    }
    return (float) x;
}

float OberheimFilter::processSample(float input)
{
    double x = input;
    for (size_t k = 0; k < 8; ++k)
        x = runStage(stageOf(k), s1[k], s2[k], x);
    return finishSample(x);
}

void OberheimFilter::processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples)
{
    auto* twin = dynamic_cast<OberheimFilter*>(&right);
    if (SolverLanes::hasPairLanes && twin != nullptr && twin != this)
        processPair(*twin, leftSamples, rightSamples, numSamples);
    else
        FilterTopology::processBlockPair(right, leftSamples, rightSamples, numSamples);
}

void OberheimFilter::processPair(OberheimFilter& twin, float* leftSamples, float* rightSamples, int numSamples) noexcept
{
#if defined(__GNUC__) && defined(__SSE2__)
    using L = SolverLanes::PairLanes;
    using V = L::Value;
    Stage<L> pair[8];
    V a[8], b[8];
    const auto both = [](double l, double r) { return V { l, r }; };
    const auto load = [&] {
        for (size_t k = 0; k < 8; ++k)
        {
            a[k] = both(s1[k], twin.s1[k]);
            b[k] = both(s2[k], twin.s2[k]);
        }
    };
    const auto store = [&] {
        for (size_t k = 0; k < 8; ++k)
        {
            s1[k] = a[k][0];
            twin.s1[k] = a[k][1];
            s2[k] = b[k][0];
            twin.s2[k] = b[k][1];
        }
    };
    for (size_t k = 0; k < 8; ++k)
    {
        const auto l = stageOf(k), r = twin.stageOf(k);
        auto& p = pair[k];
        p = { both(l.d, r.d),
              both(l.g, r.g),
              both(l.linearGain, r.linearGain),
              both(l.curvature, r.curvature),
              both(l.lift, r.lift),
              both(l.mix, r.mix),
              both(l.drive, r.drive),
              both(l.outputGain, r.outputGain),
              {} };
        for (size_t m = 0; m < 7; ++m)
            p.c[m] = both(l.c[m], r.c[m]);
    }

    load();
    for (int i = 0; i < numSamples; ++i)
    {
        V x = both((double) leftSamples[i], (double) rightSamples[i]);
        for (size_t k = 0; k < 8; ++k)
            x = runStage(pair[k], a[k], b[k], x);
        const double xl = x[0], xr = x[1];
        if (std::isfinite((float) xl) && std::isfinite((float) xr))
        {
            leftSamples[i] = (float) xl;
            rightSamples[i] = (float) xr;
            continue;
        }
        // A sample that is no number (or no float) restarts its channel from silence, as the guarded loop would.
        store();
        keepFinite(*this, leftSamples[i], finishSample(xl));
        keepFinite(twin, rightSamples[i], twin.finishSample(xr));
        load();
    }
    store();
#else
    juce::ignoreUnused(twin, leftSamples, rightSamples, numSamples);
#endif
}

float OberheimFilter::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    const double gc = FilterMath::exactPrewarpCutoff(cutoff, rate);
    const int n = std::min((int) std::ceil(stages), 8);
    if (gc < 0.001 || n < 1)
        return 1.0f;

    // Drive, stage gains and the fade of a fractional last stage are not drawn.
    using C = std::complex<double>;
    const double omega = curveOmega(frequency, rate, gc), omega2 = omega * omega;
    double product = 1.0;
    for (size_t k = 0; k < (size_t) n; ++k)
    {
        const double re = 1.0 - omega2, im = omega * (double) damping[k], den = re * re + im * im;
        if (den < 1e-10)
            continue;
        const C lp = C(re, -im) / den, bp = C(0.0, omega) * lp, hp = -omega2 * lp;
        const C h = filterType == HP      ? hp
                    : filterType == BP    ? bp
                    : filterType == Notch ? lp + hp
                    : filterType == Peak  ? lp + hp - 2.0 * bp
                                          : lp;
        product *= std::abs(h);
    }
    return std::isfinite(product) ? (float) product : 0.0f;
}

//==============================================================================
// Korg35Filter
//==============================================================================
void Korg35Filter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void Korg35Filter::reset() { s1 = s2 = 0.0; }

void Korg35Filter::setFilterParams(float newCutoff, float newResonance, float drive, float)
{
    cutoff = newCutoff;
    resonance = newResonance;
    computeCoefficients();
    driveGain = juce::jlimit(0.1f, 20.0f, 3.5f * drive + 0.5f);
    makeupGain = 1.0 / (double) rationalSoftClip(driveGain);
}

void Korg35Filter::computeCoefficients()
{
    if (sampleRate <= 0.0)
        return;
    g = FilterMath::prewarpCutoff(cutoff, (float) sampleRate);
    feedback = juce::jlimit(0.0, 1.98, 2.0 * (double) resonance);
}

float Korg35Filter::processSample(float x)
{
    if (statesRanAway(s1, s2))
        s1 = s2 = 0.0;

    // A unit-damped integrator pair whose loop input takes K times its own high-pass away, so the low-pass is
    // 1 / (1 + s + (K + 1) s^2). The high-pass is estimated linearly, the loop input saturated with it, and the
    // integrators then run on the saturated value; they are driven by a bounded signal, so the loop cannot run
    // away whatever the drive.
    const double gd = g, k = feedback, xd = (double) x * (double) driveGain;
    const double core = 1.0 + gd + gd * gd;
    const double estimate = (xd - (1.0 + gd) * s1 - s2) / (core + k);
    const double q = saturate(xd - k * estimate);

    const double hp = (q - (1.0 + gd) * s1 - s2) / core;
    const double bp = gd * hp + s1;
    const double lp = gd * bp + s2;
    s1 = 2.0 * bp - s1;
    s2 = 2.0 * lp - s2;

    // The make-up brings a full-scale input back to full scale after the saturator.
    const float y = (float) (lp * makeupGain / (double) driveGain);
    return std::isfinite(y) ? y : 0.0f;
}

void Korg35Filter::processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples)
{
    if (auto* twin = dynamic_cast<Korg35Filter*>(&right))
        guardedPairLoop(*this, *twin, leftSamples, rightSamples, numSamples,
                        [](Korg35Filter& f, float x) { return f.Korg35Filter::processSample(x); });
    else
        FilterTopology::processBlockPair(right, leftSamples, rightSamples, numSamples);
}

float Korg35Filter::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    const double gc = FilterMath::exactPrewarpCutoff(cutoff, rate);
    if (gc < 0.001)
        return 1.0f;

    const double omega = curveOmega(frequency, rate, gc), o2 = omega * omega;
    const double a = 1.0 - (feedback + 1.0) * o2, m = o2 + a * a;
    return m >= 1e-10 ? (float) (1.0 / std::sqrt(m)) : 1.0f;
}

//==============================================================================
// SallenKeyFilter
//==============================================================================
SallenKeyFilter::SallenKeyFilter()
{
    using R = ParamRow;
    setParamSets({ R::C1, R::R1, R::D1, R::A1 }, { R::C2, R::B2, R::H2, R::A2 });
}

void SallenKeyFilter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    setFilterType((FilterType) filterType);
    reset();
}

void SallenKeyFilter::reset()
{
    s1 = s2 = 0.0; // the envelope carries on across resets
}

void SallenKeyFilter::setFilterType(FilterType type)
{
    filterType = type;
    // The full table up to type 10; the combined shelf-peak type plays as a low-pass.
    mix = type == LsPeakHs ? FilterMath::fullMixRow(LP) : FilterMath::fullMixRow(type);
}

void SallenKeyFilter::setFilterParams(float newCutoff, float newResonance, float drive, float order)
{
    cutoff = newCutoff;
    resonance = newResonance;
    inputGain = 1.0f + 9.0f * order / 100.0f; // the fourth slot is the "Saturation" percentage
    driveGain = juce::jlimit(0.1f, 20.0f, 1.0f + 9.0f * drive / 100.0f);
    computeCoefficients();
}

void SallenKeyFilter::computeCoefficients()
{
    if (sampleRate <= 0.0)
        return;
    g = FilterMath::prewarpCutoff(cutoff, (float) sampleRate);
    feedback = juce::jlimit(0.0, 2.95, 3.0 - 1.0 / std::max((double) resonance, 0.5)); // 3 - K = 1 / Q
}

template <typename Lanes>
struct SallenKeyFilter::Channel
{
    using V = typename Lanes::Value;
    V inputGain, drive, feedback, g, leak, lift;
    V mix[7];
};

SallenKeyFilter::Channel<SolverLanes::ScalarLanes> SallenKeyFilter::channelOf() const noexcept
{
    Channel<SolverLanes::ScalarLanes> c { (double) inputGain,
                                          (double) driveGain,
                                          feedback,
                                          g,
                                          1.0 - 0.00015 * std::max((double) resonance - 2.0, 0.0),
                                          (double) driveGain - 1.0, // the drive is the shelf and peak gain
                                          {} };
    std::copy(mix.begin(), mix.end(), c.mix);
    return c;
}

// One sample: the states, the envelope (`level`) and the output in double precision.
template <typename Lanes>
typename Lanes::Value SallenKeyFilter::step(const Channel<Lanes>& c, typename Lanes::Value& state1,
                                            typename Lanes::Value& state2, typename Lanes::Value& level,
                                            typename Lanes::Value x) noexcept
{
    using L = Lanes;
    using V = typename L::Value;
    const V zero = L::broadcast(0.0), one = L::broadcast(1.0), two = L::broadcast(2.0), three = L::broadcast(3.0);
    const V xs = L::saturate(c.inputGain * x);
    // A state that ran away (or is not a number) makes the sample start from silence.
    const V fifty = L::broadcast(50.0);
    const auto tame = L::both(L::lessOrEqual(L::abs(state1), fifty), L::lessOrEqual(L::abs(state2), fifty));
    state1 = L::select(tame, state1, zero);
    state2 = L::select(tame, state2, zero);

    // The envelope outlives resets, so a sample that is not a number must not reach it.
    const V magnitude = L::abs(xs);
    const V rate = L::select(L::greater(magnitude, level), L::broadcast(0.05), L::broadcast(0.001));
    level = L::select(L::isFinite(xs), level + (magnitude - level) * rate, level);

    // Loud passages push the feedback up; the feedback path saturates, and the stability limit caps it.
    const V gd = c.g;
    V k = L::min(c.feedback, L::broadcast(2.98))
          + L::min(L::broadcast(5.0) * level, one) * (level * c.drive * L::broadcast(0.5));
    const V t = state2 * k;
    k = L::select(L::less(L::broadcast(1e-30), L::abs(t)), k * (L::saturate(t) / t), k);
    k = L::min(k, (gd * gd + L::broadcast(0.9)) / gd + three);
    const V d = three - k;

    const V lp = (gd * state1 + gd * gd * xs + (two * gd + one) * state2) / (d * gd + one + gd * gd);
    const V b1 = (state1 + gd * xs + (k + gd) * lp) / (two * gd + one);
    const V band = b1 - lp;
    const V hp = xs - d * band - lp;

    state1 = c.leak * (two * (b1 - k * lp) - state1);
    state2 = c.leak * (two * lp - state2);

    const auto& m = c.mix;
    return lp * (m[1] + c.lift * m[4]) + xs * m[0] + d * band * (m[2] + c.lift * m[5]) + hp * (m[3] + c.lift * m[6]);
}

float SallenKeyFilter::processSample(float x)
{
    const double y = step(channelOf(), s1, s2, envelope, (double) x);
    return std::isfinite(y) ? (float) y : 0.0f;
}

void SallenKeyFilter::processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples)
{
    auto* twin = dynamic_cast<SallenKeyFilter*>(&right);
    if (SolverLanes::hasPairLanes && twin != nullptr && twin != this)
        processPair(*twin, leftSamples, rightSamples, numSamples);
    else
        FilterTopology::processBlockPair(right, leftSamples, rightSamples, numSamples);
}

void SallenKeyFilter::processPair(SallenKeyFilter& twin, float* leftSamples, float* rightSamples,
                                  int numSamples) noexcept
{
#if defined(__GNUC__) && defined(__SSE2__)
    using L = SolverLanes::PairLanes;
    using V = L::Value;
    const auto both = [](double l, double r) { return V { l, r }; };
    const auto l = channelOf(), r = twin.channelOf();
    Channel<L> c { both(l.inputGain, r.inputGain),
                   both(l.drive, r.drive),
                   both(l.feedback, r.feedback),
                   both(l.g, r.g),
                   both(l.leak, r.leak),
                   both(l.lift, r.lift),
                   {} };
    for (size_t m = 0; m < 7; ++m)
        c.mix[m] = both(l.mix[m], r.mix[m]);

    V a = both(s1, twin.s1), b = both(s2, twin.s2), level = both(envelope, twin.envelope);
    const auto storeStates = [&](V first, V second) {
        s1 = first[0];
        twin.s1 = first[1];
        s2 = second[0];
        twin.s2 = second[1];
    };
    for (int i = 0; i < numSamples; ++i)
    {
        const V y = step(c, a, b, level, both((double) leftSamples[i], (double) rightSamples[i]));
        const float yl = std::isfinite(y[0]) ? (float) y[0] : 0.0f, yr = std::isfinite(y[1]) ? (float) y[1] : 0.0f;
        if (std::isfinite(yl) && std::isfinite(yr))
        {
            leftSamples[i] = yl;
            rightSamples[i] = yr;
            continue;
        }
        // An output beyond float restarts its channel's states from silence, as the guarded loop would.
        storeStates(a, b);
        keepFinite(*this, leftSamples[i], yl);
        keepFinite(twin, rightSamples[i], yr);
        a = both(s1, twin.s1);
        b = both(s2, twin.s2);
    }
    storeStates(a, b);
    envelope = level[0];
    twin.envelope = level[1];
#else
    juce::ignoreUnused(twin, leftSamples, rightSamples, numSamples);
#endif
}

float SallenKeyFilter::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    const double gc = FilterMath::exactPrewarpCutoff(cutoff, rate);
    if (gc < 0.001)
        return 1.0f;

    // The static feedback; the envelope's part is not drawn.
    const double dd = 3.0 - feedback, omega = std::abs(curveOmega(frequency, rate, gc)), o2 = omega * omega;
    const double squared = dd * dd * o2 + (1.0 - o2) * (1.0 - o2);
    const double den = squared < 1e-10 ? 1.0 : std::sqrt(squared);
    const auto& c = mix;
    if (c[1] > 0.0 && c[3] > 0.0 && c[0] == 0.0)
        return (float) (std::abs(1.0 - o2) / den);

    const double lift = (double) driveGain - 1.0;
    return (float) (std::abs(c[0]) + std::abs(c[1] + lift * c[4]) / den
                    + std::abs(c[2] + lift * c[5]) * dd * omega / den + std::abs(c[3] + lift * c[6]) * o2 / den);
}
