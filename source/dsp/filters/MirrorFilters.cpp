/*
 * Runs a sample through eight stages in series, each holding two state-variable chains side by
 * side, one tuned to the cutoff and one to its mirror image about a centre on the mel axis.
 * setFilterType picks the weights that shape the chain outputs, and computeCoefficients turns the
 * stored parameters into tuning, damping and blend per stage. processSample and
 * getMagnitudeForFrequency read the same coefficients and combine the chains alike, so a change to
 * one has to be repeated in the other. prepare has to fill the Butterworth table before parameters
 * are set, since the dampings divide by its entries.
 */
#include "dsp/filters/MirrorFilters.h"

#include "framework/util/ValueRanges.h"

#include <cmath>
#include <complex>

using FilterMath::prewarpTan;

namespace
{
bool isShelfType(int type) noexcept { return usesShelfParameters(type); }
bool isNotchType(int type) noexcept { return type == Notch || type == LpNotchHp; }

float melPosition(float hz) noexcept { return convertSpectrumNormalized_Mel(20.0f, 20000.0f, hz); }
float melFrequency(float position) noexcept { return convertSpectrumFullRange_Mel(20.0f, 20000.0f, position); }

// The weights c0..c6 of one chain: its input, lp, bp, hp, and the same three times (gain - 1).
using Mix = std::array<double, 7>;
// Weights not listed stay zero. For example { 0, 1 } with { 4, 1 } gives input + (gain - 1) lp,
// which is `gain` far below the cutoff and 1 far above it.
Mix mixOf(std::initializer_list<std::pair<int, double>> entries)
{
    Mix m {};
    for (const auto& [index, value] : entries)
        m[(size_t) index] = value;
    return m;
}
} // namespace

template <bool Skewed>
MirrorCore<Skewed>::MirrorCore()
{
    using R = ParamRow;
    setParamSets({ R::C1, R::R1, R::M1, R::S2 }, { R::C2, R::B2, R::M2, R::S3 });
}

template <bool Skewed>
void MirrorCore<Skewed>::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    setFilterType((FilterType) filterType);
    FilterMath::fillButterworthQ(butterworthQ);
    reset();
}

template <bool Skewed>
void MirrorCore<Skewed>::reset()
{
    stateA1.fill(0.0);
    stateA2.fill(0.0);
    stateB1.fill(0.0);
    stateB2.fill(0.0);
}

// Sets the weights alone. dryMix and levelScale also depend on the type but are refreshed in
// computeCoefficients, so a type change needs new parameters or coefficients after it.
template <bool Skewed>
void MirrorCore<Skewed>::setFilterType(FilterType type)
{
    filterType = type;
    // Chain B takes chain A's weights with low-pass and high-pass swapped; responses symmetric in
    // the two share one set.
    switch (type)
    {
        case HP: mixA = mixOf({ { 3, 1 } }), mixB = mixOf({ { 1, 1 } }); break;
        case BP: mixA = mixB = mixOf({ { 2, 1 } }); break;
        case Notch:
        case LpNotchHp: mixA = mixB = mixOf({ { 1, 1 }, { 3, 1 } }); break;
        case LowShelf: mixA = mixOf({ { 0, 1 }, { 4, 1 } }), mixB = mixOf({ { 0, 1 }, { 6, 1 } }); break;
        case HighShelf: mixA = mixOf({ { 0, 1 }, { 6, 1 } }), mixB = mixOf({ { 0, 1 }, { 4, 1 } }); break;
        case Peak: mixA = mixB = mixOf({ { 0, 1 }, { 5, 1 } }); break;
        case LpBpHp: mixA = mixB = mixOf({ { 1, 0.5 }, { 2, 1 }, { 3, 0.5 } }); break;
        case LsPeakHs: mixA = mixB = mixOf({ { 0, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 } }); break;
        default: mixA = mixOf({ { 1, 1 } }), mixB = mixOf({ { 3, 1 } }); break;
    }
}

template <bool Skewed>
void MirrorCore<Skewed>::setFilterParams(float newCutoff, float resonance, float centerPercent, float order)
{
    center = centerPercent / 100.0f;
    cutoff = newCutoff;
    if (isShelfType(filterType))
    {
        // On the skewed scale a resonance of 0.1 reads as -24 dB, 5.05 as 0 dB and 10 as +24 dB.
        q = 0.707f;
        // The skewed mirror reads the boost from the resonance scale (0.1 .. 10); a value beyond it, such as
        // the shelf set's +24, stays within the +/-24 dB that scale spans.
        boostDb = Skewed ? juce::jlimit(-24.0f, 24.0f, (resonance - 0.1f) * 48.0f / 9.9f - 24.0f) : resonance;
        if (filterType == Peak)
        {
            // The bell runs as a single stage and spends the slope on its width: order 12 gives a
            // Q of 0.707, order 96 gives 10.
            stages = 1.0f;
            peakQ = 0.707f + 9.293f * (order / 12.0f - 1.0f) / 7.0f;
        }
        else
        {
            // The shelves follow their "Slope" too, so one setting sounds the same whatever ran before it.
            stages = order / 12.0f;
        }
    }
    else
    {
        q = resonance;
        stages = order / 12.0f;
    }
    computeCoefficients();
}

template <bool Skewed>
void MirrorCore<Skewed>::computeCoefficients()
{
    if (sampleRate <= 0.0)
        return;

    // Eight stages at most; a slope beyond 96 dB (from modulation) or one that is not a number stays in range.
    const float s = std::isfinite(stages) ? juce::jlimit(0.001f, 8.0f, stages) : 1.0f;
    // An order of 30 gives s = 2.5: n = 2 stages act fully, the third acts in part through t =
    // 0.5, and the rest pass their input on.
    const int n = (int) s;
    const float t = s - (float) n;
    const auto fs = (float) sampleRate, top = 0.49f * fs;
    const float fc = juce::jlimit(20.0f, top, cutoff);

    // Mirror the cutoff about the centre on the mel axis, within the band the rate allows.
    const float lo = melPosition(20.0f), hi = melPosition(top), p = melPosition(fc);
    const float c = lo + (hi - lo) * center;
    // Reflection about c: p = 0.3 with c = 0.5 lands on 0.7. The clamp catches a mirror point that
    // falls off the axis.
    const float m = juce::jlimit(0.0f, 1.0f, 2.0f * c - p);
    const float fm = juce::jlimit(20.0f, top, melFrequency(m));
    const float gA = prewarpTan(fc / fs), gB = prewarpTan(fm / fs);
    // The boost is shared out over the stages, so 12 dB at s = 2 is 6 dB per stage.
    const float gain = std::pow(10.0f, boostDb / (20.0f * s));
    const float nearCentre = std::max(1.0f - std::abs(p - c) / 400.0f, 0.0f);

    if constexpr (Skewed)
    {
        weightA = hi > lo ? (hi - p) / (hi - lo) : 1.0f;
        weightB = 1.0f - weightA;
        levelScale = 1.0f;
    }
    else
    {
        dryMix = isNotchType(filterType) ? 1.0 : std::max(mixA[0], mixB[0]);
        // levelScale acts on the chains and not on the dry part. With the cutoff at the centre the
        // two bells coincide and add up, so the peak's factor is 1/2 there. The notch factor grows
        // with q, from about 0.18 at 0.707 to 0.94 at 10.
        if ((filterType == LowShelf || filterType == HighShelf || filterType == LsPeakHs) && gain > 1.0f)
            levelScale = 1.0f + nearCentre * (gain / (1.0f + std::sqrt(2.0f) * (gain - 1.0f)) - 1.0f);
        else if (isNotchType(filterType))
            levelScale = 1.0f - std::pow(10.0f, -1.2f * q / 10.0f);
        else if (filterType == Peak)
            levelScale = 1.0f / (1.0f + nearCentre);
        else
            levelScale = 1.0f;
    }

    const bool flatShelf = Skewed && (filterType == LowShelf || filterType == HighShelf || filterType == LsPeakHs);
    // Dividing the exponent by s keeps the resonance boost of the whole cascade, r to the power s,
    // independent of the slope.
    const float r = flatShelf ? 1.0f : std::pow(10.0f, (1.2f * q / 10.0f + 0.150515f) / s);
    // Finds the weight w for which 1 + w (b - 1) equals b^t. With b = 4 and t = 0.5 it is 1/3, and
    // 2/3 + 4/3 = 2 = sqrt(4). Near b = 1 the quotient becomes 0/0, so its limit t is used.
    const auto partialWeight = [t](float b) {
        return std::abs(b - 1.0f) <= 0.001f ? t : (std::pow(b, t) - 1.0f) / (b - 1.0f);
    };

    for (size_t k = 0; k < 8; ++k)
    {
        gainA[k] = gA;
        gainB[k] = gB;
        stageGain[k] = gain;
        const int ki = (int) k;
        if (filterType == Peak)
        {
            stageR[k] = std::max(1.0f / (2.0f * FilterMath::bellQ(peakQ, boostDb)), 0.05f);
            stageMix[k] = ki < n ? 1.0f : (ki == n ? partialWeight(gain) : 0.0f);
        }
        else
        {
            // A full stage glides from the n-stage Butterworth Q to the (n + 1)-stage one as t
            // grows. With n = 0 no stage counts as full, so row 0 is not read.
            const int upper = std::min(n, 7) + 1;
            const float qHi = butterworthQ[(size_t) upper][(size_t) std::min(ki, upper - 1)];
            const float qLo = ki < n ? butterworthQ[(size_t) n][(size_t) std::min(ki, n - 1)] : qHi;
            const float qk = r * (t * qHi + (1.0f - t) * qLo);
            // The floor of 0.05 holds a stage's Q to at most 10.
            stageR[k] = std::max(1.0f / (2.0f * qk), 0.05f);
            stageMix[k] = ki < n ? 1.0f : (ki == n ? partialWeight(isShelfType(filterType) ? gain : qk) : 0.0f);
        }
    }
}

// Returns the weight of the stage input in the output. It is the larger of the two chains'
// weights, not their sum, so the input counts once.
template <bool Skewed>
double MirrorCore<Skewed>::dryAndNotch(double gm, double& notch) const noexcept
{
    notch = 0.0;
    if constexpr (Skewed)
    {
        return std::max(mixA[0], mixB[0]);
    }
    else
    {
        // For the notches this is 1 + 1 = 2: one input is taken off each chain's lp + hp, leaving
        // minus its scaled band, which the dry path then cuts out of the signal.
        if (isNotchType(filterType))
            notch = (mixA[1] + gm * mixA[4]) + (mixB[1] + gm * mixB[4]);
        return dryMix;
    }
}

template <bool Skewed>
void MirrorCore<Skewed>::runStage(size_t k, double x, double& fA, double& fB) noexcept
{
    const double d = 2.0 * (double) stageR[k], gm = (double) stageGain[k] - 1.0;
    const auto chain = [&](double g, double& s1, double& s2, const Mix& mix) {
        // Solves the feedback loop for hp from the states of the previous sample, so both states
        // may change only after lp is known.
        const double hp = (x - s2 - (d + g) * s1) / ((d + g) * g + 1.0);
        const double bp = s1 + g * hp;
        const double lp = s2 + g * bp;
        s1 = 2.0 * bp - s1;
        // The factor just below 1 makes this state leak slowly towards zero.
        s2 = 0.999999 * (2.0 * lp - s2);
        return d * bp * (mix[2] + gm * mix[5]) + lp * (mix[1] + gm * mix[4]) + hp * (mix[3] + gm * mix[6]);
    };
    fA = chain(gainA[k], stateA1[k], stateA2[k], mixA);
    fB = chain(gainB[k], stateB1[k], stateB2[k], mixB);
}

template <bool Skewed>
float MirrorCore<Skewed>::processSample(float input)
{
    double x = input;
    for (size_t k = 0; k < 8; ++k)
    {
        double fA, fB, notch;
        runStage(k, x, fA, fB);
        const double dry = dryAndNotch((double) stageGain[k] - 1.0, notch);
        const double filtered = Skewed ? (double) weightB * fB + (double) weightA * fA : fA + fB - x * notch;
        const double y = filtered * (double) levelScale + dry * x;
        // A stage with mix 0 passes x on unchanged, yet its chains have run, so their states are
        // current when the slope brings it in.
        x = (double) stageMix[k] * y + (1.0 - (double) stageMix[k]) * x;
    }
    // The states feed back, so a NaN would stay in them for good. One test after the loop is
    // enough, because NaN times a zero mix is still NaN.
    if (! std::isfinite(x))
    {
        reset();
        return 0.0f;
    }
    return (float) x;
}

// The rate has to be the one the coefficients were computed for, as gf is compared with their
// prewarped gains.
template <bool Skewed>
float MirrorCore<Skewed>::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    using C = std::complex<double>;
    const double gf = prewarpTan(juce::jlimit(20.0f, 0.499f * rate, frequency) / rate);
    double product = 1.0;

    for (size_t k = 0; k < 8; ++k)
    {
        const double w = stageMix[k];
        if (w < 0.001)
            continue;
        const double twoR = 2.0 * (double) stageR[k], gm = (double) stageGain[k] - 1.0;
        const auto chain = [&](double g, const Mix& mix) -> C {
            // With omega the frequency relative to the chain's cutoff, lp = 1 / (re + j im). At
            // omega = 1 that is -j / twoR, so twoR * bp is exactly 1.
            const double omega = gf / g, re = 1.0 - omega * omega, im = twoR * omega, d = re * re + im * im;
            if (d <= 1e-10)
                return 0.0;
            const C lp = C(re, -im) / d, bp = C(0.0, omega) * lp, hp = -omega * omega * lp;
            return lp * (mix[1] + gm * mix[4]) + twoR * bp * (mix[2] + gm * mix[5]) + hp * (mix[3] + gm * mix[6]);
        };
        const C hA = chain(gainA[k], mixA), hB = chain(gainB[k], mixB);
        double notch;
        const double dry = dryAndNotch(gm, notch);
        const C combined = Skewed ? (double) weightB * hB + (double) weightA * hA : hA + hB - notch;
        // The chains differ in phase, so they are summed as complex numbers before the magnitude
        // is taken; stages in series then multiply.
        product *= std::abs((1.0 - w) + w * (dry + (double) levelScale * combined));
    }
    return (float) product;
}

// The header declares these two instantiations extern, so they have to be emitted here, where the
// member bodies are visible.
template class MirrorCore<false>;
template class MirrorCore<true>;
