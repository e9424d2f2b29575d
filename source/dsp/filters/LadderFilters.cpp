#include "dsp/filters/LadderFilters.h"

#include "dsp/filters/LadderLoopSolver.h"

#include <cmath>
#include <complex>
#include <limits>

using FilterMath::rationalSoftClip;

namespace
{
constexpr double stateLeak = 0.999999;
} // namespace

template <bool Modern>
LadderCore<Modern>::LadderCore()
{
    using R = ParamRow;
    setParamSets({ R::C1, R::R1, R::D1, R::S4 }, { R::C2, R::B1, R::D7, R::H4 });
}

template <bool Modern>
void LadderCore<Modern>::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

template <bool Modern>
void LadderCore<Modern>::reset()
{
    z.fill(0.0);
}

template <bool Modern>
void LadderCore<Modern>::setFilterType(FilterType type)
{
    filterType = type;
    outputMix = FilterMath::basicMixRow(type);
    updateOutputWeights();
}

template <bool Modern>
void LadderCore<Modern>::setFilterParams(float newCutoff, float newResonance, float drive, float order)
{
    cutoff = newCutoff;
    if (usesShelfParameters(filterType))
    {
        shelfGain = std::pow(10.0f, newResonance / 20.0f);
        resonance = 0.707f;
        poles = 1.0f + 3.0f * order / 100.0f;
    }
    else
    {
        resonance = newResonance;
        poles = order / 12.0f;
    }
    driveGain = 1.0f + driveScale * drive / 100.0f;
    computeCoefficients();
}

template <bool Modern>
void LadderCore<Modern>::computeCoefficients()
{
    if (sampleRate <= 0.0)
        return;
    g = FilterMath::prewarpCutoff(cutoff, (float) sampleRate);
    activeResonance = resonance;

    // The per-sample constants, with their divisions, once per change.
    feedbackK = feedbackFor(activeResonance);
    const double gd = g, a = gd / (1.0 + gd);
    loopGainNow = a * a * a * a;
    invOnePlusG = 1.0 / (1.0 + gd);
    const double c = gd * invOnePlusG;
    for (size_t j = 0; j < inputPowers.size(); ++j)
    {
        inputPowers[j] = j == 0 ? 1.0 : inputPowers[j - 1] * c;
        stagePowers[j] = inputPowers[j] * invOnePlusG;
    }
    for (size_t j = 0; j < stateSlopes.size(); ++j)
        stateSlopes[j] = stateLeak * 2.0 * inputPowers[j + 1];

    // The solve's steps use 1 + A k (1 - s^2) for the slope, which is at least 1 and differs from the true
    // slope by at most A k (the saturator's (1 - s^2) - s' stays within 1.002), so each step after one of size
    // d moves y by at most about rho d, rho = A k with a margin for curvature. When rho stays below 1/2, a step
    // whose follow-ups add up to less than 1e-8 ends the solve: that is below the smallest step of 24-bit audio
    // (6e-8), and a loop that converges slowly, where the fixed step count shapes the sound, takes every step.
    const double rho = 2.0 * loopGainNow * (double) feedbackK;
    settledStep = rho <= 0.0 ? std::numeric_limits<double>::max() : rho < 0.5 ? 1e-8 * (1.0 - rho) / rho : 0.0;

    if constexpr (! Modern)
    {
        const double pc = juce::jlimit(1.0, 4.0, (double) poles);
        for (size_t i = 0; i < poleWeights.size(); ++i)
            poleWeights[i] = std::max(1.0 - std::abs(pc - (double) i), 0.0);
    }
    updateOutputWeights();
}

// Every response is a fixed mix of x, u and the four stage outputs, and each stage output is c^j u plus its
// state part, so the output is (slope) u plus a rest known before the solve. The mix is worked out here, once
// per change, from the same per-pole forms the response curve draws.
template <bool Modern>
void LadderCore<Modern>::updateOutputWeights() noexcept
{
    using Mix = std::array<double, 6>; // weights of x, u, y1, y2, y3, y4
    auto add = [](Mix& to, const Mix& m, double w) {
        for (size_t i = 0; i < to.size(); ++i)
            to[i] += w * m[i];
    };
    const Mix input { 1, 0, 0, 0, 0, 0 }, hp4 { 0, 1, -4, 6, -4, 1 }, bp4 { 0, 0, 0, 4, -8, 4 };
    const auto& c = outputMix;
    const double lift = (double) shelfGain - 1.0;

    Mix w {};
    if (usesShelfParameters(filterType))
    {
        // The shape moves every branch from its one-pole form to its four-pole form.
        const double t = ((double) poles - 1.0) / 3.0;
        Mix shelf {};
        add(shelf, { 0, 0, 1 - t, 0, 0, t }, c[4]);
        add(shelf, { 1 - t, 0, t - 1, 0, 0, 0 }, c[6]);
        add(shelf, hp4, c[6] * t);
        add(shelf, { 0, 0, 2 * (1 - t), -2 * (1 - t), 0, 0 }, c[5]);
        add(shelf, bp4, c[5] * t);
        w = input;
        add(w, shelf, lift);
    }
    else
    {
        Mix perPole[5] {};
        perPole[1] = { 0, 0, 1, 0, 0, 0 };
        perPole[2] = { 0, 0, 0, 1, 0, 0 };
        perPole[3] = { 0, 0, 0, 0, 1, 0 };
        if (filterType == HP)
        {
            perPole[1] = { 0, 1, -1, 0, 0, 0 };
            perPole[2] = { 0, 1, -2, 1, 0, 0 };
            perPole[3] = { 0, 1, -3, 3, -1, 0 };
        }
        else if (filterType == BP)
        {
            perPole[1] = perPole[2] = { 0, 0, 2, -2, 0, 0 };
            perPole[3] = { 0, 0, 0, 4, -4, 0 };
        }
        add(perPole[4], input, c[0]);
        add(perPole[4], { 0, 0, 0, 0, 0, 1 }, c[1] + c[4] * lift);
        add(perPole[4], bp4, c[2] + c[5] * lift);
        add(perPole[4], hp4, c[3] + c[6] * lift);

        if constexpr (Modern)
        {
            const int i = juce::jlimit(1, 3, (int) poles);
            const double f = poles >= 4.0f ? 1.0 : (double) (poles - (float) i);
            add(w, perPole[i], 1.0 - f);
            add(w, perPole[i + 1], f);
        }
        else
        {
            for (size_t i = 1; i < 5; ++i)
                add(w, perPole[i], poleWeights[i]);
        }
    }

    const auto& p = inputPowers;
    outputInput = w[0];
    outputSlope = w[1] + w[2] * p[1] + w[3] * p[2] + w[4] * p[3] + w[5] * p[4];
    outputStates = { w[2], w[3], w[4], w[5] };
}

template <bool Modern>
forcedinline typename LadderCore<Modern>::LoopInput LadderCore<Modern>::beginSample(float x) noexcept
{
    const float k = feedbackK;
    const double inv = invOnePlusG;
    const double xs = 0.75 * (double) rationalSoftClip(driveGain * x);

    // A noise floor in the loop, as a real ladder has: it lets a resonant ladder start from silence.
    constexpr double noiseScale = 1.0 / (Modern ? 2147483647.0 : 2147483648.0);
    noiseSeed = noiseSeed * 1103515245u + 12345u;
    const double noise = (double) (noiseSeed & 0x7fffffffu) * noiseScale - 0.5;

    LoopInput loop;
    loop.in = xs + noise * (1e-6 * (double) k + (1.0 + 0.2 * (double) driveGain) * std::abs(xs) * 1e-5);

    if constexpr (Modern)
        if (! (std::isfinite(z[0]) && std::isfinite(z[1]) && std::isfinite(z[2]) && std::isfinite(z[3])))
            z.fill(0.0);

    // Stage j puts out c^j u plus what the states alone give it (c = g / (1 + g)). Both parts are sums
    // formed apart, so the chain from one sample's states to the next is a multiply and an add per stage
    // rather than four stages in a row, once for the free output and once after the solve.
    const auto& e = stagePowers;
    loop.y1Free = inv * z[0];
    loop.y2Free = e[1] * z[0] + inv * z[1];
    loop.y3Free = (e[2] * z[0] + e[1] * z[1]) + inv * z[2];
    loop.zeroInput = (e[3] * z[0] + e[2] * z[1]) + (e[1] * z[2] + inv * z[3]); // the output with no input

    // The next states leak (2 y - z) are affine in u too; their parts without u are ready before the solve ends.
    loop.stateRest[0] = stateLeak * (2.0 * loop.y1Free - z[0]);
    loop.stateRest[1] = stateLeak * (2.0 * loop.y2Free - z[1]);
    loop.stateRest[2] = stateLeak * (2.0 * loop.y3Free - z[2]);
    loop.stateRest[3] = stateLeak * (2.0 * loop.zeroInput - z[3]);

    const auto& w = outputStates;
    loop.outputRest = outputInput * (double) x
                      + ((w[0] * loop.y1Free + w[1] * loop.y2Free) + (w[2] * loop.y3Free + w[3] * loop.zeroInput));
    return loop;
}

template <bool Modern>
forcedinline float LadderCore<Modern>::finishSample(const LoopInput& loop, double u) noexcept
{
    const float k = feedbackK;
    const auto& q = stateSlopes;
    for (size_t j = 0; j < 4; ++j)
        z[j] = q[j] * u + loop.stateRest[j];

    float out = (float) (outputSlope * u + loop.outputRest);
    if constexpr (Modern)
        out *= 1.0f + k;

    // Only a sample that is not a number gets here; it must not stay in the states.
    if (! std::isfinite(out))
    {
        reset();
        return 0.0f;
    }
    return out;
}

template <bool Modern>
forcedinline float LadderCore<Modern>::nextSample(float x) noexcept
{
    using Lanes = LadderLoopSolver::ScalarLanes;
    const auto loop = beginSample(x);
    const double y = LadderLoopSolver::solve<Modern, Lanes>(loop.zeroInput, loop.in, loopGainNow, (double) feedbackK,
                                                            settledStep);
    return finishSample(loop, loop.in - Lanes::saturate((double) feedbackK * y));
}

template <bool Modern>
float LadderCore<Modern>::processSample(float x)
{
    return nextSample(x);
}

template <bool Modern>
void LadderCore<Modern>::processBlock(float* samples, int numSamples)
{
    guardedLoop(samples, numSamples, [this](float x) { return nextSample(x); });
}

template <bool Modern>
void LadderCore<Modern>::processBlockPair(FilterTopology& right, float* left, float* rightSamples, int numSamples)
{
    auto* twin = dynamic_cast<LadderCore*>(&right);
    if constexpr (LadderLoopSolver::hasPairLanes)
    {
        if (twin != nullptr && twin != this)
        {
            processPair(*twin, left, rightSamples, numSamples);
            return;
        }
    }
    FilterTopology::processBlockPair(right, left, rightSamples, numSamples);
}

template <bool Modern>
void LadderCore<Modern>::processPair(LadderCore& twin, float* left, float* right, int numSamples)
{
#if defined(__GNUC__) && defined(__SSE2__)
    // Each channel's samples form one chain through the solve; the two chains share the solve's instructions,
    // one lane each.
    using Lanes = LadderLoopSolver::PairLanes;
    using V = Lanes::Value;
    const V loopGain { loopGainNow, twin.loopGainNow }, k { (double) feedbackK, (double) twin.feedbackK };
    const V settled { settledStep, twin.settledStep };
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = beginSample(left[i]), r = twin.beginSample(right[i]);
        const V y = LadderLoopSolver::solve<Modern, Lanes>(V { l.zeroInput, r.zeroInput }, V { l.in, r.in }, loopGain,
                                                           k, settled);
        const V u = V { l.in, r.in } - Lanes::saturate(k * y);
        left[i] = finishSample(l, u[0]); // finite: a bad sample has already restarted its instance
        right[i] = twin.finishSample(r, u[1]);
    }
#else
    juce::ignoreUnused(twin, left, right, numSamples);
#endif
}

template <bool Modern>
float LadderCore<Modern>::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    using C = std::complex<double>;
    const double omega = std::tan(juce::MathConstants<double>::pi * (double) frequency / (double) rate)
                         / FilterMath::exactPrewarpCutoff(cutoff, rate);
    const double o2 = omega * omega;
    const C p(1.0 - 6.0 * o2 + o2 * o2, 4.0 * omega * (1.0 - o2)); // (1 + j omega)^4
    if (std::norm(p) < 1e-10)
        return 1.0f;
    const double k = (double) feedbackFor(resonance);
    const C d = 1.0 + k / p;
    if (std::norm(d) < 1e-10)
        return 1.0f;

    // The ladder input U and the stage outputs, each one pole further down.
    const C u = 1.0 / d, pole(1.0, omega);
    const C y1 = u / pole, y2 = y1 / pole, y3 = y2 / pole, y4 = y3 / pole;
    const C hp4 = u - 4.0 * y1 + 6.0 * y2 - 4.0 * y3 + y4, bp4 = 4.0 * y2 - 8.0 * y3 + 4.0 * y4;

    const auto& c = outputMix;
    const double lift = (double) shelfGain - 1.0;
    const double makeup = Modern ? 1.0 + k : 1.0;

    if (usesShelfParameters(filterType))
    {
        const double t = ((double) poles - 1.0) / 3.0;
        const C h = 1.0
                    + lift
                          * (c[4] * (y1 * (1.0 - t) + y4 * t) + c[6] * ((u - y1) * (1.0 - t) + hp4 * t)
                             + c[5] * ((2.0 * y1 - 2.0 * y2) * (1.0 - t) + bp4 * t));
        if constexpr (Modern)
            return (float) std::min(std::abs(h) * makeup, 16.0);
        else
            return std::isfinite(h.real()) ? (float) std::abs(h) : 1.0f;
    }

    const C m4 = c[0] + (c[1] + c[4] * lift) * y4 + (c[2] + c[5] * lift) * bp4 + (c[3] + c[6] * lift) * hp4;
    double m[5] { 0.0, std::abs(y1), std::abs(y2), std::abs(y3), std::abs(m4) };
    if (c[3] > 0.0 && c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0)
    {
        m[1] = std::abs(u - y1);
        m[2] = std::abs(u - 2.0 * y1 + y2);
        m[3] = std::abs(u - 3.0 * y1 + 3.0 * y2 - y3);
    }
    else if (c[2] > 0.0 && c[0] == 0.0 && c[1] == 0.0 && c[3] == 0.0)
    {
        m[1] = m[2] = std::abs(2.0 * y1 - 2.0 * y2);
        m[3] = std::abs(4.0 * y2 - 4.0 * y3);
    }

    const int i = juce::jlimit(1, 3, (int) poles);
    const double f = poles >= 4.0f ? 1.0 : (double) poles - i;
    const double magnitude = (m[i] * (1.0 - f) + m[i + 1] * f) * makeup;
    return std::isfinite(magnitude) ? (float) magnitude : 0.0f;
}

template class LadderCore<false>;
template class LadderCore<true>;
