#pragma once

#include "effects/analysis/FFT_History.h"
#include "framework/util/ValueRanges.h"

#include <cmath>

// The history's mel band whose centre lies nearest the frequency.
inline int melBandNearest(double hz)
{
    const auto centre = [](int band) {
        return (double) AudioSpectrumMel.convertFrom0to1((float) band / FFT_History::numMelBands);
    };
    int best = 0;
    for (int i = 1; i < FFT_History::numMelBands; ++i)
        if (std::abs(centre(i) - hz) < std::abs(centre(best) - hz))
            best = i;
    return best;
}
