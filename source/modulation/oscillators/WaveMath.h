#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Small numeric helpers shared by the wavetable readers and the step-correction code.
namespace WaveMath
{
constexpr float twoPi = 6.283185307179586f;
constexpr float pi = 3.141592653589793f;

// 4-point Catmull-Rom value between y0 and y1 at fraction f.
inline float cubic(float ym1, float y0, float y1, float y2, float f) noexcept
{
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    return y0 + f * (c1 + f * (c2 + f * c3));
}

// Cubic read of a power-of-two row at integer index i (wrapped by mask) plus fraction f.
inline float readRow(const float* row, uint32_t i, uint32_t mask, float f) noexcept
{
    return cubic(row[(i - 1) & mask], row[i & mask], row[(i + 1) & mask], row[(i + 2) & mask], f);
}

// Piecewise-linear log2: the unbiased exponent plus the mantissa as a fraction; cheap enough per sample.
inline float log2Approx(float x) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const auto exponent = (int) ((bits >> 23) & 0xff) - 127;
    return (float) exponent + (float) (bits & 0x7fffff) / 8388608.0f;
}

// Brings an angle into 0..2pi by adding or subtracting whole turns.
inline float modAngle(float x) noexcept;

inline float wrapAngle(float x) noexcept
{
    if (! (x > -4.0f * twoPi && x < 5.0f * twoPi)) // far out or not finite: the loops below would crawl
        return modAngle(x);
    while (x < 0.0f)
        x += twoPi;
    while (x >= twoPi)
        x -= twoPi;
    return x;
}

// fmod into 0..2pi, for angles that may lie many turns away.
inline float modAngle(float x) noexcept
{
    if (! std::isfinite(x))
        return 0.0f;
    x = std::fmod(x, twoPi);
    return x < 0.0f ? x + twoPi : x;
}
} // namespace WaveMath
