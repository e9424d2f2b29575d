#pragma once

// Four-lane single-precision helpers for the dynamics' block loops, where the processor offers SSE2
// (VANTOREL_SSE_MATH is then 1): a select, a logarithm and an exponential to about single precision.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOREL_SSE_MATH 1
#else
#define VANTOREL_SSE_MATH 0
#endif

// Block loops inline their per-group steps, so that neighbouring groups overlap.
#if defined(__GNUC__)
#define VANTOREL_SSE_INLINE __attribute__((always_inline))
#else
#define VANTOREL_SSE_INLINE
#endif

#if VANTOREL_SSE_MATH
namespace SseMath
{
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
} // namespace SseMath
#endif
