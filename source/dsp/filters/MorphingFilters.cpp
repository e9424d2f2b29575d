/*
 * Runs a sample through a variable number of state-variable stages in series and mixes the outputs
 * of each into the response for the current type and morph value. setFilterParams drives the
 * update in a fixed order: the output mix first, then on some calls the slope, gain and base Q
 * values, and last the per-stage coefficients that depend on both. processSample reads those
 * results and owns the two integrator states per stage. getMagnitudeForFrequency derives the curve
 * in closed form from the same coefficients, so a new response has to be added to computeMorphMix
 * and stageMagnitude together.
 */
#include "dsp/filters/MorphingFilters.h"

#include <cmath>

using FilterMath::prewarpTan;
using FilterMath::rationalSoftClip;

// Interpolates linearly between table entries spaced evenly in Hz, about 78 Hz apart.
float convertHzToMelProportional(float hz) noexcept
{
    // The first call builds the table, with a logarithm and a power per entry; later calls just
    // read it.
    static const auto table = [] {
        const auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
        const double low = mel(20.0), high = mel(20000.0);
        std::array<float, 256> t {};
        for (size_t i = 0; i < t.size(); ++i)
        {
            const double f = 20.0 + 19980.0 * (double) i / 255.0;
            const double p = juce::jlimit(0.0, 1.0, (mel(f) - low) / (high - low));
            // The exponent bends the axis so that 800 Hz, which lies at about 0.2185 on the plain
            // mel scale, lands on 0.5.
            t[i] = (float) std::pow(p, 0.455770879983902);
        }
        return t;
    }();

    const float x = juce::jlimit(0.0f, 1.0f, (hz - 20.0f) / 19980.0f) * 255.0f;
    const int i = (int) x;
    const float frac = x - (float) i;
    // At 20 kHz i is 255 and frac is 0; the cap keeps the upper neighbour at entry 255, inside the
    // table.
    const float a = table[(size_t) i], b = table[(size_t) (std::min(i, 254) + 1)];
    return a + (b - a) * frac;
}

namespace
{
bool isShelfType(int type) noexcept { return usesShelfParameters(type); }

// cos^2 (m pi / 2) from the cosine's series, exact enough over 0..pi/2 and free of library calls.
double morphCosine(double m) noexcept
{
    // Expects m within 0..1, which the callers ensure by clamping. At m = 1 the shortened series
    // gives about -0.0009, and squaring turns that into less than 1e-6.
    const double a = m * juce::MathConstants<double>::halfPi, a2 = a * a;
    const double c = 1.0 - a2 / 2.0 + a2 * a2 / 24.0 - a2 * a2 * a2 / 720.0;
    return c * c;
}
} // namespace

template <bool Morph>
MorphingCore<Morph>::MorphingCore()
{
    if constexpr (Morph)
    {
        using R = ParamRow;
        setParamSets({ R::C1, R::R1, R::N1, R::S2 }, { R::C2, R::B2, R::N2, R::S3 });
    }
}

template <bool Morph>
void MorphingCore<Morph>::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    setFilterType((FilterType) filterType);
    FilterMath::fillButterworthQ(butterworthQ);
    reset();
}

template <bool Morph>
void MorphingCore<Morph>::reset()
{
    s1.fill(0);
    s2.fill(0);
}

template <bool Morph>
void MorphingCore<Morph>::setFilterType(FilterType type)
{
    filterType = type;
    computeMorphMix();
}

// Fills the seven output weights: 0 is the stage input, 1 to 3 are lp, bp and hp, and 4 to 6 are
// the same three times (gain - 1). They are cleared first because a case sets just the ones it
// needs.
template <bool Morph>
void MorphingCore<Morph>::computeMorphMix() noexcept
{
    const double m = juce::jlimit(0.0, 1.0, (double) getMorphValue());
    auto& c = outputMix;
    c.fill(0.0);
    switch (filterType)
    {
        case HP: c[3] = 1; break;
        case BP: c[2] = 1; break;
        case Notch: c[1] = c[3] = 1; break;
        case LowShelf: c[0] = c[4] = 1; break;
        case HighShelf: c[0] = c[6] = 1; break;
        case Peak: c[0] = c[5] = 1; break;
        case LpBpHp:
        {
            // m = 0 is pure low-pass and m = 1 practically pure high-pass. Halfway cs is 0.5, so
            // both have weight 0.5 and the band reaches its full weight of 1.
            const double cs = morphCosine(m);
            c[1] = cs;
            c[3] = 1.0 - cs;
            c[2] = 4.0 * cs * (1.0 - cs);
            break;
        }
        case LpNotchHp:
            // Runs from high-pass at m = 0 to low-pass at m = 1. At 0.5 both weights are 1, which
            // is the notch; at 0.25 they are 0.5 and 1.
            c[1] = juce::jlimit(0.0, 1.0, 2.0 * m);
            c[3] = juce::jlimit(0.0, 1.0, 2.0 * (1.0 - m));
            break;
        case LsPeakHs:
            c[0] = 1;
            // Low shelf fades into bell, then bell into high shelf. Both halves give a pure bell
            // at 0.5, so the change of branch makes no jump.
            if (m < 0.5)
            {
                c[4] = 1.0 - 2.0 * m;
                c[5] = 2.0 * m;
            }
            else
            {
                const double u = 2.0 * (m - 0.5);
                c[5] = 1.0 - u;
                c[6] = u;
            }
            break;
        default: c[1] = 1; break;
    }
}

template <bool Morph>
void MorphingCore<Morph>::setFilterParams(float newCutoff, float resonance, float third, float order)
{
    cutoff = newCutoff;
    const bool shelf = isShelfType(filterType);
    stages = order * 0.0833333f;
    if constexpr (Morph)
    {
        morph = third * 0.01f;
        boostDb = shelf ? resonance : 0.0f;
        q = shelf ? third * 10.0f : resonance;
    }
    else
    {
        q = resonance;
        // The middle half of the axis spans the whole morph: position 0.25 gives 0, 0.5 gives 0.5
        // and 0.75 gives 1.
        morphPosition = juce::jlimit(0.0f, 1.0f, 2.0f * (convertHzToMelProportional(newCutoff) - 0.25f));
        if (shelf)
        {
            amount = resonance;
            q = third * 10.0f;
            driveAmount = 0.0f;
        }
        else
        {
            amount = third / 100.0f;
            driveAmount = juce::jlimit(0.0f, 1.0f, third / 100.0f);
            driveGain = 1.0f + 3.0f * driveAmount;
            // Scales the clipper so that an input of 1 comes out as 1 at whatever drive is set.
            driveMakeup = 1.0f / rationalSoftClip(driveGain);
        }
    }
    // Has to precede computeCoefficients, which copies these weights into the per-stage ones for
    // Morph.
    computeMorphMix();

    // The counter runs from 0 to 63, so the first call does the slow part, and so does the next
    // one after forceFullUpdate. It comes before computeCoefficients, which uses its invStages,
    // baseQ and stageGain.
    if (slowCounter == 0)
        updateSlowCoefficients();
    computeCoefficients();
    slowCounter = slowCounter + 1 >= slowInterval ? 0 : slowCounter + 1;
}

template <bool Morph>
void MorphingCore<Morph>::updateSlowCoefficients()
{
    // Eight stages at most; a slope beyond 96 dB (from modulation) or one that is not a number stays in range.
    const float s = std::isfinite(stages) ? juce::jlimit(0.001f, 8.0f, stages) : 1.0f;
    const int n = (int) s;
    const float t = s - (float) n;
    const int upper = std::min(n, 7) + 1;
    invStages = 1.0f / s;
    // A slope of 2.5 stages runs three and a slope of 2 runs two. The minimum of 1 covers a slope
    // so small that n is 0 and t is not above the threshold.
    activeStages = t <= 0.001f ? std::max(n, 1) : upper;

    // Stages being switched off decay by half per slow update, so they start near silence when reused.
    for (size_t k = (size_t) activeStages; k < 8; ++k)
    {
        s1[k] *= (Sample) 0.5;
        s2[k] *= (Sample) 0.5;
    }

    const float gain = std::pow(10.0f, (Morph ? boostDb : amount) / (20.0f * s));
    for (size_t k = 0; k < 8; ++k)
    {
        const int ki = (int) k;
        stageGain[k] = gain;
        stageMix[k] = ki < n ? 1.0f : (ki == n ? t : 0.0f);
        const float qUpper = butterworthQ[(size_t) upper][(size_t) std::min(ki, upper - 1)];
        // At 2.5 stages the first two use Q values halfway between the two-stage and three-stage
        // rows, and the third takes its value from the three-stage row. With n = 0 the first
        // branch is not taken, so row 0 is not read.
        baseQ[k] = ki < n ? t * qUpper + (1.0f - t) * butterworthQ[(size_t) n][(size_t) std::min(ki, n - 1)] : qUpper;
    }
}

template <bool Morph>
void MorphingCore<Morph>::computeCoefficients()
{
    if (sampleRate <= 0.0)
        return;
    const auto fs = (float) sampleRate;
    const float g = prewarpTan(juce::jlimit(20.0f, 0.49f * fs, cutoff) / fs);
    const bool shelf = isShelfType(filterType);
    const float r = shelf ? 1.0f : std::pow(10.0f, (1.2f * q / 10.0f + 0.150515f) * invStages);
    const auto& c = outputMix;

    for (size_t k = 0; k < 8; ++k)
    {
        // Shelves turn q into damping directly and ignore the Butterworth spread. For the other
        // types the floor of 0.05 limits a stage's Q to 10.
        const float damping = shelf ? std::max(0.707f - 0.4f * (q / 10.0f), 0.3f)
                                    : std::max(0.5f / (baseQ[k] * r), 0.05f);
        stageG[k] = g;
        stageR[k] = damping;
        // loopA and normaliser hold the constant parts of the zero-delay solution, which spares
        // processSample a division per stage.
        loopA[k] = 2.0f * damping + g;
        normaliser[k] = 1.0f / (1.0f + loopA[k] * g);

        if constexpr (Morph)
        {
            // The weights follow the mix at once, so a moving "Morph" is heard without waiting for a slow update.
            const auto lift = (double) stageGain[k] - 1.0;
            lpWeight[k] = (float) (c[1] + lift * c[4]);
            bpWeight[k] = (float) (c[2] + lift * c[5]);
            hpWeight[k] = (float) (c[3] + lift * c[6]);
            // At the cutoff the raw band output is 1 / (2 R) times the input, so this factor
            // brings its peak to 1: with R = 0.25 the raw peak is 2.
            bpScaled[k] = bpWeight[k] * 2.0f * damping;
        }
    }
}

template <bool Morph>
float MorphingCore<Morph>::processSample(float input)
{
    Sample x = input;
    const auto& c = outputMix;

    if constexpr (! Morph)
        if (driveAmount > 0.001f && ! isShelfType(filterType))
            x += ((double) (driveMakeup * rationalSoftClip(driveGain * input)) - x) * (double) driveAmount;

    // Stages beyond activeStages do not run, so their states change only through the halving in
    // updateSlowCoefficients.
    for (size_t k = 0; k < (size_t) activeStages; ++k)
    {
        const Sample g = stageG[k];
        // Solves the stage's feedback loop from the previous states, so s1 and s2 must not be
        // updated before bp and lp are known.
        const Sample hp = ((x - s2[k]) - (Sample) loopA[k] * s1[k]) * (Sample) normaliser[k];
        const Sample bp = s1[k] + g * hp;
        const Sample lp = s2[k] + g * bp;
        s1[k] = (Sample) 2 * bp - s1[k];
        s2[k] = (Sample) 0.999999 * ((Sample) 2 * lp - s2[k]);
        const Sample mix = stageMix[k];

        if constexpr (Morph)
        {
            const float y = lp * lpWeight[k] + (float) c[0] * x + bp * bpScaled[k] + hp * hpWeight[k];
            // A partly active stage crossfades between its input and its output, and the result
            // feeds the next stage.
            x += (y - x) * mix;
        }
        else
        {
            const double gm = (double) stageGain[k] - 1.0;
            const double y = lp * (c[1] + gm * c[4]) + c[0] * x + bp * (c[2] + gm * c[5]) + hp * (c[3] + gm * c[6]);
            x = y * mix + (1.0 - mix) * x;
        }
    }

    if constexpr (! Morph)
    {
        // A NaN in the states would feed back into later samples indefinitely, so clearing them is
        // what lets the filter recover.
        if (! std::isfinite(x))
        {
            reset();
            return 0.0f;
        }
    }
    return (float) x;
}

// Takes the prewarped frequency and returns one stage's magnitude, or -1 when the denominator is
// too small to divide by.
template <bool Morph>
double MorphingCore<Morph>::stageMagnitude(size_t k, double gf) const noexcept
{
    const double omega = gf / (double) stageG[k], o2 = omega * omega;
    const double twoR = 2.0 * (double) stageR[k];
    const double re = 1.0 - o2, im = twoR * omega, den = std::sqrt(re * re + im * im);
    if (den < 1e-10)
        return -1.0;

    // The band output as each character hears it: raw in Metamorph, scaled to a unit peak in Morph.
    const double band = Morph ? im : omega;
    const double gain = stageGain[k];
    const double m = juce::jlimit(0.0, 1.0, (double) getMorphValue());
    // 1 + (gain - 1) lp has the numerator gain - o2 + j im, hence gain at low frequencies and 1 at
    // high ones. The high shelf and the bell follow in the same way from hp and the band.
    const auto lowShelf = [&] { return std::sqrt((gain - o2) * (gain - o2) + im * im) / den; };
    const auto highShelf = [&] { return std::sqrt((1.0 - gain * o2) * (1.0 - gain * o2) + im * im) / den; };
    const auto bell = [&] {
        return std::sqrt(re * re + (im + (gain - 1.0) * band) * (im + (gain - 1.0) * band)) / den;
    };

    switch (filterType)
    {
        case HP: return o2 / den;
        case BP: return band / den;
        case Notch: return std::abs(re) / den;
        case LowShelf: return lowShelf();
        case HighShelf: return highShelf();
        case Peak: return bell();
        case LpBpHp:
        {
            // Low and high outputs are real over the common denominator and opposite in sign,
            // while the band is imaginary; a and b are therefore combined as a root of squares.
            const double cs = morphCosine(m), a = cs - (1.0 - cs) * o2, b = 4.0 * cs * (1.0 - cs) * band;
            return std::sqrt(a * a + b * b) / den;
        }
        case LpNotchHp:
            return std::abs(juce::jlimit(0.0, 1.0, 2.0 * m) - juce::jlimit(0.0, 1.0, 2.0 * (1.0 - m)) * o2) / den;
        case LsPeakHs:
            // Averages the two neighbouring curves: m = 0.25 takes half of the low shelf and half
            // of the bell.
            if (m < 0.5)
                return lowShelf() * (1.0 - 2.0 * m) + bell() * 2.0 * m;
            return bell() * (1.0 - 2.0 * (m - 0.5)) + highShelf() * 2.0 * (m - 0.5);
        default: return 1.0 / den;
    }
}

// Describes the linear stages; Metamorph's input drive does not enter the curve. The rate has to
// match the one used for the coefficients.
template <bool Morph>
float MorphingCore<Morph>::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    const double gf = prewarpTan(juce::jlimit(20.0f, 0.499f * rate, frequency) / rate);
    double product = 1.0;
    for (size_t k = 0; k < 8; ++k)
    {
        const double w = stageMix[k];
        // Skips stages that add next to nothing, and a gain still at zero, by which stageMagnitude
        // would divide.
        if (w < 0.001 || stageG[k] <= 0.0f)
            continue;
        const double m = stageMagnitude(k, gf);
        if (m < 0.0)
            return 1.0f;
        // The weight scales the stage's effect in decibels: a magnitude of 0.25 at w = 0.5 counts
        // as 0.5.
        product *= std::pow(m, w);
    }
    return (float) product;
}

// Emits both variants here, since the header declares them extern and the member bodies are in
// this translation unit.
template class MorphingCore<false>;
template class MorphingCore<true>;
