#include "dsp/filters/AnalogModelFilters.h"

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
    }
}

// Solves a + h (1 + g^2) - in + tanh(d (g h + state1)) = 0 for the stage's high-pass node h.
double OberheimFilter::solveHighPass(double in, double state1, double state2, size_t stage) const noexcept
{
    const double d = damping[stage];
    const double gd = g, a = gd * state1 + state2, slope0 = 1.0 + gd * gd;
    auto residual = [&](double h, double& t) {
        t = (double) FilterMath::fastTanh((float) (d * (gd * h + state1)));
        return a + h * slope0 - in + t;
    };

    const double h0 = (in - a) * linearGain[stage];
    double t = 0.0;
    double f = residual(h0, t);
    double lo = f > 0.0 ? h0 - 2.0 : h0, hi = f > 0.0 ? h0 : h0 + 2.0;
    double h = h0;

    for (int step = 0; step < 4; ++step)
    {
        double slope = slope0 + d * gd * (1.0 - t * t);
        if (std::abs(slope) < 1e-6)
            slope = slope >= 0.0 ? 1e-6 : -1e-6;
        h -= juce::jlimit(-0.25, 0.25, f / slope);
        // A step onto an end of the bracket is kept: once converged, the step rounds to nothing and lands
        // exactly there, and bisecting then would throw the solution away.
        if (h < lo || h > hi)
            h = 0.5 * (lo + hi);

        if (step == 3)
            break; // the last bracket would go unused
        f = residual(h, t);
        (f > 0.0 ? hi : lo) = h;
    }
    return std::isfinite(h) ? h : h0;
}

float OberheimFilter::processSample(float input)
{
    const auto& c = outputMix;
    const double gd = g, outputGain = 1.0 + 0.15 * ((double) driveGain - 1.0);
    double x = input;

    for (size_t k = 0; k < 8; ++k)
    {
        const double xs = 0.75 * (double) rationalSoftClip((float) (x * (double) driveGain));
        const double h = solveHighPass(xs, s1[k], s2[k], k);
        const double bp = gd * h + s1[k];
        const double lp = gd * bp + s2[k];
        s1[k] = 0.999999 * (2.0 * bp - s1[k]);
        s2[k] = 0.999999 * (2.0 * lp - s2[k]);

        // The make-up for the drive applies to what went through the saturator. The dry part of a shelf did
        // not; raised with it, it would compound over the stages (2.35^8, +59 dB, at full drive and slope).
        const double lift = (double) stageGain[k] - 1.0, mix = stageMix[k];
        const double y = x * c[0]
                         + outputGain
                               * (h * (c[3] + c[6] * lift) + bp * (c[2] + c[5] * lift) + lp * (c[1] + c[4] * lift));
        x = x * (1.0 - mix) + y * mix;
    }

    // Only a sample that is not a number gets here; it must not stay in the states.
    if (! std::isfinite(x))
    {
        reset();
        return 0.0f;
    }
    return (float) x;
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

float SallenKeyFilter::processSample(float x)
{
    const double xs = saturate((double) inputGain * (double) x);
    if (statesRanAway(s1, s2))
        s1 = s2 = 0.0;

    // The envelope outlives resets, so a sample that is not a number must not reach it.
    if (std::isfinite(xs))
    {
        const double level = std::abs(xs);
        envelope += (level - envelope) * (level > envelope ? 0.05 : 0.001);
    }

    // Loud passages push the feedback up; the feedback path saturates, and the stability limit caps it.
    const double gd = g;
    double k = std::min(feedback, 2.98) + std::min(5.0 * envelope, 1.0) * (envelope * (double) driveGain * 0.5);
    const double t = s2 * k;
    if (std::abs(t) > 1e-30)
        k *= saturate(t) / t;
    k = std::min(k, (gd * gd + 0.9) / gd + 3.0);
    const double d = 3.0 - k;

    const double lp = (gd * s1 + gd * gd * xs + (2.0 * gd + 1.0) * s2) / (d * gd + 1.0 + gd * gd);
    const double b1 = (s1 + gd * xs + (k + gd) * lp) / (2.0 * gd + 1.0);
    const double band = b1 - lp;
    const double hp = xs - d * band - lp;

    const double leak = 1.0 - 0.00015 * std::max((double) resonance - 2.0, 0.0);
    s1 = leak * (2.0 * (b1 - k * lp) - s1);
    s2 = leak * (2.0 * lp - s2);

    const auto& c = mix;
    const double lift = (double) driveGain - 1.0; // the drive is the shelf and peak gain
    const double y = lp * (c[1] + lift * c[4]) + xs * c[0] + d * band * (c[2] + lift * c[5])
                     + hp * (c[3] + lift * c[6]);
    return std::isfinite(y) ? (float) y : 0.0f;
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
