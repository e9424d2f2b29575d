#pragma once

#include "dsp/filters/FilterTopology.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__GNUC__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

// The lane types the per-sample solves of the nonlinear characters are written over: ScalarLanes holds one
// channel's value, PairLanes (where the compiler has vector types) two channels in the two lanes of one
// register. Every operation of PairLanes does in each lane exactly what ScalarLanes does, in the same
// precision and order, so a channel's output does not depend on whether it ran alone or beside its twin.
namespace SolverLanes
{
struct ScalarLanes
{
    using Value = double;
    using Mask = bool;
    static Value broadcast(double v) noexcept { return v; }
    static Value select(Mask m, Value a, Value b) noexcept { return m ? a : b; }
    static Mask both(Mask a, Mask b) noexcept { return a && b; }
    static Mask either(Mask a, Mask b) noexcept { return a || b; }
    static Mask andNot(Mask a, Mask b) noexcept { return a && ! b; }
    static bool none(Mask m) noexcept { return ! m; }
    static Mask less(Value a, Value b) noexcept { return a < b; }
    static Mask lessOrEqual(Value a, Value b) noexcept { return a <= b; }
    static Mask atLeast(Value a, Value b) noexcept { return a >= b; }
    // v limited to [-limit, limit]; a NaN stays NaN, as juce::jlimit leaves it.
    static Value clamp(Value v, Value limit) noexcept
    {
        const Value upper = limit < v ? limit : v;
        return -limit > upper ? -limit : upper;
    }
    static Value abs(Value v) noexcept { return std::abs(v); }
    static Mask isFinite(Value v) noexcept { return std::isfinite(v); }
    static Mask allLanes() noexcept { return true; }
    static Value saturate(Value v) noexcept { return (double) FilterMath::rationalSoftClip((float) v); }
    static Value max(Value a, Value b) noexcept { return std::max(a, b); }
    static Value min(Value a, Value b) noexcept { return std::min(a, b); }
    static Mask greater(Value a, Value b) noexcept { return a > b; }
    static Mask equal(Value a, Value b) noexcept { return a == b; }
    // FilterMath::fastTanh of a value given in double precision, returned in double precision.
    static Value fastTanh(Value v) noexcept { return (double) FilterMath::fastTanh((float) v); }
};

#if defined(__GNUC__) && defined(__SSE2__)
static constexpr bool hasPairLanes = true;
struct PairLanes
{
    using Value = __m128d;
    using Mask = __m128d;
    static Value broadcast(double v) noexcept { return _mm_set1_pd(v); }
    static Value select(Mask m, Value a, Value b) noexcept { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
    static Mask both(Mask a, Mask b) noexcept { return _mm_and_pd(a, b); }
    static Mask either(Mask a, Mask b) noexcept { return _mm_or_pd(a, b); }
    static Mask andNot(Mask a, Mask b) noexcept { return _mm_andnot_pd(b, a); }
    static bool none(Mask m) noexcept { return _mm_movemask_pd(m) == 0; }
    static Mask less(Value a, Value b) noexcept { return _mm_cmplt_pd(a, b); }
    static Mask lessOrEqual(Value a, Value b) noexcept { return _mm_cmple_pd(a, b); }
    static Mask atLeast(Value a, Value b) noexcept { return _mm_cmpge_pd(a, b); }
    static Value clamp(Value v, Value limit) noexcept
    {
        return _mm_max_pd(-limit, _mm_min_pd(limit, v)); // each returns its second operand for a NaN
    }
    static Value abs(Value v) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
    static Mask isFinite(Value v) noexcept
    {
        return _mm_cmple_pd(abs(v), _mm_set1_pd(std::numeric_limits<double>::max()));
    }
    static Mask allLanes() noexcept { return _mm_castsi128_pd(_mm_set1_epi32(-1)); }
    // FilterMath::rationalSoftClip on both lanes, in single precision and in the same order of operations.
    static Value saturate(Value v) noexcept
    {
        const __m128 y = _mm_cvtpd_ps(v), y2 = _mm_mul_ps(y, y);
        const __m128 n = _mm_mul_ps(y, _mm_add_ps(_mm_set1_ps(27.0f), y2));
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_set1_ps(27.0f), _mm_mul_ps(_mm_set1_ps(9.0f), y2)),
                                    _mm_mul_ps(y2, y2));
        return _mm_cvtps_pd(_mm_div_ps(n, d));
    }
    // std::max(a, b): b where a < b, else a (so a NaN in a stays).
    static Value max(Value a, Value b) noexcept { return _mm_max_pd(b, a); }
    // std::min(a, b): b where b < a, else a.
    static Value min(Value a, Value b) noexcept { return _mm_min_pd(b, a); }
    static Mask greater(Value a, Value b) noexcept { return _mm_cmpgt_pd(a, b); }
    static Mask equal(Value a, Value b) noexcept { return _mm_cmpeq_pd(a, b); }
    // FilterMath::fastTanh on both lanes: the series and the saturated ends as vectors, the exponential
    // form (where a lane needs it) through the same std::exp, so each lane equals the scalar result.
    static Value fastTanh(Value v) noexcept
    {
        const __m128 x = _mm_cvtpd_ps(v), a = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
        const __m128 signOfX = _mm_and_ps(_mm_set1_ps(-0.0f), x);
        const __m128 x2 = _mm_mul_ps(x, x);
        __m128 series = _mm_add_ps(_mm_set1_ps(-17.0f / 315.0f), _mm_mul_ps(x2, _mm_set1_ps(62.0f / 2835.0f)));
        series = _mm_add_ps(_mm_set1_ps(2.0f / 15.0f), _mm_mul_ps(x2, series));
        series = _mm_add_ps(_mm_set1_ps(-1.0f / 3.0f), _mm_mul_ps(x2, series));
        series = _mm_mul_ps(x, _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(x2, series)));
        const __m128 small = _mm_cmplt_ps(a, _mm_set1_ps(0.25f)), large = _mm_cmpgt_ps(a, _mm_set1_ps(9.0f));
        const __m128 saturated = _mm_or_ps(_mm_set1_ps(1.0f), signOfX);
        __m128 result = _mm_or_ps(_mm_and_ps(small, series), _mm_andnot_ps(small, saturated));
        const int middle = ~(_mm_movemask_ps(small) | _mm_movemask_ps(large)) & 3;
        if (middle != 0)
        {
            alignas(16) float lanes[4], out[4];
            _mm_store_ps(lanes, x);
            _mm_store_ps(out, result);
            for (int i = 0; i < 2; ++i)
                if ((middle & (1 << i)) != 0)
                    out[i] = FilterMath::fastTanh(lanes[i]);
            result = _mm_load_ps(out);
        }
        return _mm_cvtps_pd(result);
    }
};
#else
static constexpr bool hasPairLanes = false;
#endif
} // namespace SolverLanes
