/*
 * Converts a crossfader position through decibels into one deck's linear gain.
 */
#include "turntable/deck/CrossfadeGainLaw.h"

#include <algorithm>
#include <cmath>

float CrossfadeGainLaw::gain(int deckIndex, float x, float offset, float curve) noexcept
{
    if (deckIndex != 0 && deckIndex != 1)
        return 0.0f;
    if (! std::isfinite(x) || x < 0.001f)
        x = 0.0f;

    const float side = deckIndex == 0 ? x : 1.0f - x;
    float b = 0.0f;
    if (side > offset)
        b = (side - offset) / (1.0f - offset);
    // With x in 0..1, an offset of 1 never enters the branch above, so the full cut is set here.
    if (side == 1.0f && offset == 1.0f)
        b = 1.0f;

    // Offset 0.5, curve 1, side 0.75: b is 0.5, giving -50 dB, about 0.003.
    const float db = -100.0f * std::pow(b, curve);
    const float g = db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
    return std::isfinite(g) ? std::min(g, 1.0f) : 0.0f;
}
