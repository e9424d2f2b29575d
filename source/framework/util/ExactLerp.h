#pragma once

#include <algorithm>

// Linear interpolation that is exact at both ends and monotonic in t: the C++17 stand-in for std::lerp.
// The readers rely on it so that a whole read position returns the source sample bit for bit.
inline float exactLerp(float a, float b, float t) noexcept
{
    if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f))
        return t * b + (1.0f - t) * a;

    if (t == 1.0f)
        return b;

    const float x = a + t * (b - a);
    return (t > 1.0f) == (b > a) ? std::max(b, x) : std::min(b, x);
}
