#include "effects/dynamics/CompressorGainCurve.h"

#include "effects/dynamics/Compressor.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOREL_GAIN_CURVE_SSE2 1
#endif

namespace
{
// 10^(-g/20) = 2^(g * -log2(10)/20).
constexpr float minusLog2TenOver20 = -0.16609640f;
constexpr float dbPerOctave = 6.0205999f; // 20 log10(2)
constexpr float silenceDb = -100.0f;
constexpr float quietestEnvelope = 0.00001f;

#if VANTOREL_GAIN_CURVE_SSE2
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

inline __m128 multiplyAdd(__m128 a, __m128 b, float c) { return _mm_add_ps(_mm_mul_ps(a, b), _mm_set1_ps(c)); }

// log2 of positive normal numbers: the exponent, plus ln(m) / ln(2) for the mantissa m brought into
// [sqrt(1/2), sqrt(2)), with ln(m) = 2 atanh(t) = 2 (t + t^3/3 + ... + t^11/11), t = (m - 1)/(m + 1), |t| < 0.172:
// the series' remainder is far below single-precision rounding.
inline __m128 log2Of(__m128 x)
{
    const __m128i bits = _mm_castps_si128(x);
    __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    __m128 m = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
    const __m128 above = _mm_cmpgt_ps(m, _mm_set1_ps(1.41421356f));
    m = select(above, _mm_mul_ps(m, _mm_set1_ps(0.5f)), m);
    exponent = _mm_sub_epi32(exponent, _mm_castps_si128(above)); // the mask is -1 where m was halved

    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 t = _mm_div_ps(_mm_sub_ps(m, one), _mm_add_ps(m, one));
    const __m128 t2 = _mm_mul_ps(t, t);
    __m128 p = _mm_set1_ps(1.0f / 11.0f);
    p = multiplyAdd(p, t2, 1.0f / 9.0f);
    p = multiplyAdd(p, t2, 1.0f / 7.0f);
    p = multiplyAdd(p, t2, 1.0f / 5.0f);
    p = multiplyAdd(p, t2, 1.0f / 3.0f);
    p = multiplyAdd(p, t2, 1.0f);
    const __m128 twoOverLn2 = _mm_set1_ps(2.88539008f);
    return _mm_add_ps(_mm_cvtepi32_ps(exponent), _mm_mul_ps(_mm_mul_ps(p, t), twoOverLn2));
}

// 2^y for y in [-125, 127] (held there): 2^n for the nearest integer n, times e^z with z = (y - n) ln 2,
// |z| < 0.347, from its Taylor series up to z^7/7!.
inline __m128 exp2Of(__m128 y)
{
    y = _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-125.0f)), _mm_set1_ps(127.0f));
    const __m128i n = _mm_cvtps_epi32(y);
    const __m128 z = _mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(n)), _mm_set1_ps(0.693147181f));
    __m128 p = _mm_set1_ps(1.0f / 5040.0f);
    p = multiplyAdd(p, z, 1.0f / 720.0f);
    p = multiplyAdd(p, z, 1.0f / 120.0f);
    p = multiplyAdd(p, z, 1.0f / 24.0f);
    p = multiplyAdd(p, z, 1.0f / 6.0f);
    p = multiplyAdd(p, z, 0.5f);
    p = multiplyAdd(p, z, 1.0f);
    p = multiplyAdd(p, z, 1.0f);
    return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(p), _mm_slli_epi32(n, 23)));
}
#endif
} // namespace

CompressorGainCurve::CompressorGainCurve(int curveMode, float curveThreshold, float curveRatio, float kneeWidth,
                                         float startLevel, float endLevel) noexcept
    : mode(curveMode), threshold(curveThreshold), ratio(curveRatio), knee(kneeWidth), kneeStartLevel(startLevel),
      kneeEndLevel(endLevel),
      actsAbove(curveMode == CompressorProcessor::CompressDown || curveMode == CompressorProcessor::ExpandUp)
{
    // Where the curve is flat the gain is 1 without a logarithm.
    const bool actsBelow = mode == CompressorProcessor::CompressUp || mode == CompressorProcessor::ExpandDown;
    flatBelow = actsAbove ? std::pow(10.0f, (threshold - knee) / 20.0f) : (actsBelow ? -1.0f : 1.0e30f);
    flatAbove = actsBelow ? std::pow(10.0f, (threshold + knee) / 20.0f) : 1.0e30f;
}

float CompressorGainCurve::curveDb(int mode, float x, float threshold, float ratio, float knee, float kneeStartLevel,
                                   float kneeEndLevel) noexcept
{
    // Within 0.1 dB of either knee edge the hard curve holds, so a knee narrower than that is a hard one.
    if (knee > 0.0f && std::abs(x - threshold) < knee - 0.1f)
    {
        const float t = juce::jlimit(0.0f, 1.0f, (x - (threshold - knee)) / (2.0f * knee));
        const float u = 1.0f - t;
        // The quadratic Bezier through the knee's start, the threshold and the knee's end.
        const float b = u * (u * kneeStartLevel + t * threshold) + t * (u * threshold + t * kneeEndLevel);
        return b - x;
    }
    return CompressorProcessor::hardCurve(mode, x, threshold, ratio);
}

float CompressorGainCurve::gainFor(float envelope) const noexcept
{
    if (! (envelope > flatBelow && envelope < flatAbove))
        return 1.0f;
    const float x = envelope > quietestEnvelope ? dbPerOctave * std::log2(envelope) : silenceDb;
    const float g = curveDb(mode, x, threshold, ratio, knee, kneeStartLevel, kneeEndLevel);
    return g == 0.0f ? 1.0f : std::exp2(g * minusLog2TenOver20);
}

void CompressorGainCurve::apply(const float* envelopes, float* gains, int n) const noexcept
{
    int i = 0;
#if VANTOREL_GAIN_CURVE_SSE2
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 t = _mm_set1_ps(threshold), r = _mm_set1_ps(ratio);
    const __m128 below = _mm_set1_ps(flatBelow), above = _mm_set1_ps(flatAbove);
    const bool softKnee = knee > 0.0f;
    const __m128 kneeInner = _mm_set1_ps(knee - 0.1f), kneeStart = _mm_set1_ps(threshold - knee);
    const __m128 kneeSpan = _mm_set1_ps(2.0f * knee);
    const __m128 y0 = _mm_set1_ps(kneeStartLevel), y1 = _mm_set1_ps(kneeEndLevel);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // CompressDown and CompressUp give (x - T) r, the expanders (T - x) r; the first and the last mode act
    // above the threshold, the middle two below it.
    const bool towardsThreshold = mode == CompressorProcessor::CompressDown || mode == CompressorProcessor::CompressUp;

    const auto gainsOf = [&](__m128 e) {
        const __m128 active = _mm_and_ps(_mm_cmpgt_ps(e, below), _mm_cmplt_ps(e, above)); // false for NaN
        const __m128 x = select(_mm_cmpgt_ps(e, _mm_set1_ps(quietestEnvelope)),
                                _mm_mul_ps(_mm_set1_ps(dbPerOctave), log2Of(e)), _mm_set1_ps(silenceDb));
        const __m128 side = actsAbove ? _mm_cmpgt_ps(x, t) : _mm_cmplt_ps(x, t);
        const __m128 hard = _mm_and_ps(side, _mm_mul_ps(towardsThreshold ? _mm_sub_ps(x, t) : _mm_sub_ps(t, x), r));
        __m128 g = hard;
        if (softKnee)
        {
            const __m128 inKnee = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(x, t), magnitude), kneeInner);
            const __m128 k = _mm_min_ps(_mm_max_ps(_mm_div_ps(_mm_sub_ps(x, kneeStart), kneeSpan), zero), one);
            const __m128 u = _mm_sub_ps(one, k);
            const __m128 b = _mm_add_ps(_mm_mul_ps(u, _mm_add_ps(_mm_mul_ps(u, y0), _mm_mul_ps(k, t))),
                                        _mm_mul_ps(k, _mm_add_ps(_mm_mul_ps(u, t), _mm_mul_ps(k, y1))));
            g = select(inKnee, _mm_sub_ps(b, x), hard);
        }
        const __m128 curved = _mm_andnot_ps(_mm_cmpeq_ps(g, zero), active);
        return select(curved, exp2Of(_mm_mul_ps(g, _mm_set1_ps(minusLog2TenOver20))), one);
    };

    if (mode >= CompressorProcessor::CompressDown && mode <= CompressorProcessor::ExpandUp)
    {
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(gains + i, gainsOf(_mm_loadu_ps(envelopes + i)));
        if (i < n)
        {
            // The last few through a padded group, so they take the same arithmetic as the rest.
            alignas(16) float tail[4] { 0.0f, 0.0f, 0.0f, 0.0f };
            for (int k = i; k < n; ++k)
                tail[k - i] = envelopes[k];
            _mm_store_ps(tail, gainsOf(_mm_load_ps(tail)));
            for (int k = i; k < n; ++k)
                gains[k] = tail[k - i];
            i = n;
        }
    }
#endif
    for (; i < n; ++i)
        gains[i] = gainFor(envelopes[i]);
}
