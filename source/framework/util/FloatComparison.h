#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Two floats within rounding of each other: the difference is at most the smallest normal float, or at most
// the float epsilon times the larger magnitude. Infinite and not-a-number values compare exactly.
// JUCE 7's SmoothedValue restarts its ramp for any target that differs at all; ramps use this first so that
// a target within rounding of the present one leaves them alone.
inline bool approximatelyEqual(float a, float b) noexcept
{
    if (! (std::isfinite(a) && std::isfinite(b)))
        return a == b;
    const auto difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}
