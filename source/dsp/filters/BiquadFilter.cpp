#include "dsp/filters/BiquadFilter.h"

#include <cmath>
#include <complex>

namespace
{
bool isShelfOrBell(int type) noexcept { return type == LowShelf || type == HighShelf || type == Peak; }

// Every type without a design of its own is a low-pass, and is held to the low-pass's 24 dB like one.
bool designsLowPass(int type) noexcept { return type < HP || type > Peak; }

// Gain of a normalised section at the angle of its poles, near where a resonant shelf overshoots most (within
// half a dB); 1 for real poles.
template <typename Value>
double resonantPeak(const std::array<Value, 6>& c) noexcept
{
    const double a1 = c[4], a2 = c[5];
    if (a2 <= 0.0 || a1 * a1 >= 4.0 * a2)
        return 1.0;
    const double theta = std::acos(juce::jlimit(-1.0, 1.0, -a1 / (2.0 * std::sqrt(a2))));
    const auto z = std::polar(1.0, -theta);
    return std::abs(((double) c[0] + z * ((double) c[1] + z * (double) c[2])) / (1.0 + z * (a1 + z * a2)));
}
} // namespace

BiquadFilter::BiquadFilter()
{
    using R = ParamRow;
    setParamSets({ R::F1, R::Q1, R::G1, R::S2 }, { R::F2, R::B2, R::Q2, R::S3 });
}

void BiquadFilter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void BiquadFilter::reset()
{
    state1.fill(0.0);
    state2.fill(0.0);
}

void BiquadFilter::setFilterParams(float newCutoff, float newQ, float amount, float count)
{
    cutoff = newCutoff;
    // The shelf set hands its "Boost" to this slot; a q at or below 0 has no design.
    q = juce::jlimit(0.01f, 10.0f, newQ);
    gainAmount = juce::jlimit(0.0f, 1.0f, amount);
    if (std::isfinite(count)) // the count sizes the loop over the sections
        sectionCount = juce::jlimit(1.0f, 8.0f, count);
    coefficientsDirty = true;
}

float BiquadFilter::sectionGainDb(int type, float sectionQ, float amount, float count) noexcept
{
    const float outputDb = isShelfOrBell(type) ? 0.0f : 24.0f * amount;
    if (designsLowPass(type) || type == HP)
    {
        const float peakDb = sectionQ > 0.707f ? 20.0f * std::log10(sectionQ) * count : 0.0f;
        return (outputDb + std::min(0.0f, 24.0f - (outputDb + peakDb))) / count;
    }
    if (type == BP || type == Notch)
        return outputDb / std::max(count, 1.0f);
    return 0.0f;
}

template <typename Value>
bool BiquadFilter::designSection(std::array<Value, 6>& out, int type, double rate, float fc, float sectionQ,
                                 float amount, float count) noexcept
{
    using Design = juce::dsp::IIR::ArrayCoefficients<Value>;
    const auto f = (Value) (fc < 20.0f ? 20.0 : std::min((double) fc, 0.48 * rate));
    const auto qv = (Value) sectionQ;
    const float shelfDb = isShelfOrBell(type) ? 48.0f * amount - 24.0f : 0.0f;
    const auto shelfGain = (Value) std::pow(10.0f, shelfDb / (20.0f * std::max(count, 1.0f)));

    switch (type)
    {
        case HP: out = Design::makeHighPass(rate, f, qv); break;
        case BP: out = Design::makeBandPass(rate, f, qv); break;
        case Notch: out = Design::makeNotch(rate, f, qv); break;
        case LowShelf: out = Design::makeLowShelf(rate, f, qv, shelfGain); break;
        case HighShelf: out = Design::makeHighShelf(rate, f, qv, shelfGain); break;
        case Peak: out = Design::makePeakFilter(rate, f, qv, shelfGain); break;
        default: out = Design::makeLowPass(rate, f, qv); break;
    }

    const Value a0 = out[3];
    for (auto* c : { &out[0], &out[1], &out[2], &out[4], &out[5] })
        *c /= a0;
    out[3] = 1;

    float sectionDb = sectionGainDb(type, sectionQ, amount, count);
    if (type == LowShelf || type == HighShelf)
    {
        // The "Boost" slot arrives here as q: a resonant shelf overshoots its plateau at every section, so the
        // cascade is held to 24 dB as the low-pass and its resonance are.
        const auto overshootDb = (float) (20.0 * std::log10(resonantPeak(out))) * count;
        if (overshootDb > 24.0f)
            sectionDb = (24.0f - overshootDb) / count;
    }
    const auto scale = (Value) std::pow(10.0f, sectionDb / 20.0f);
    for (auto* c : { &out[0], &out[1], &out[2] })
        *c *= scale;

    for (auto c : out)
        if (! std::isfinite(c))
            return false;
    return true;
}

void BiquadFilter::computeCoefficients()
{
    coefficientsDirty = false;
    if (sampleRate <= 0.0)
        return;

    std::array<double, 6> designed {};
    if (designSection(designed, filterType, sampleRate, cutoff, q, gainAmount, sectionCount))
        coefficients = { designed[0], designed[1], designed[2], designed[4], designed[5] };
}

float BiquadFilter::processSample(float x)
{
    if (coefficientsDirty)
        computeCoefficients();

    const auto [b0, b1, b2, a1, a2] = coefficients;
    const int n = (int) std::ceil(sectionCount);
    double v = x;
    for (size_t k = 0; k < (size_t) n; ++k)
    {
        // Transposed direct form II.
        const double y = b0 * v + state1[k];
        state1[k] = b1 * v - a1 * y + state2[k];
        state2[k] = b2 * v - a2 * y;
        v = y;
    }
    return (float) v;
}

float BiquadFilter::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    if (frequency <= 0.0f)
        return filterType == LP || filterType == LowShelf ? 1.0f : 0.0f;

    std::array<float, 6> c {};
    if (! designSection(c, filterType, (double) rate, cutoff, q, gainAmount, sectionCount))
        return 1.0f;

    const auto z = std::polar(1.0, -juce::MathConstants<double>::twoPi * (double) frequency / (double) rate);
    const auto h = ((double) c[0] + z * ((double) c[1] + z * (double) c[2]))
                   / (1.0 + z * ((double) c[4] + z * (double) c[5]));
    const double m = std::abs(h);

    const int n = (int) sectionCount;
    const double t = (double) sectionCount - n;
    const double curve = t * std::pow(m, std::min(n + 1, 9)) + (1.0 - t) * std::pow(m, n);
    return std::isfinite(curve) ? (float) curve : 1.0f;
}
