#include "effects/dynamics/CompressorGainCurve.h"

#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/SseMath.h"

#include <cmath>
#include <limits>

#if VANTOREL_SSE_MATH
using namespace SseMath;
#endif

namespace
{
// 10^(-g/20) = 2^(g * -log2(10)/20).
constexpr float minusLog2TenOver20 = -0.16609640f;
constexpr float dbPerOctave = 6.0205999f; // 20 log10(2)
constexpr float silenceDb = -100.0f;
constexpr float quietestEnvelope = 0.00001f;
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
#if VANTOREL_SSE_MATH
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

    // Inlined so that neighbouring groups overlap: each is one long chain of dependent steps.
    const auto gainsOf = [&](__m128 e) VANTOREL_SSE_INLINE {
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
        for (; i + 8 <= n; i += 8)
        {
            const __m128 a = gainsOf(_mm_loadu_ps(envelopes + i));
            const __m128 b = gainsOf(_mm_loadu_ps(envelopes + i + 4));
            _mm_storeu_ps(gains + i, a);
            _mm_storeu_ps(gains + i + 4, b);
        }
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
