#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Zeroes every sample that is not a finite number in channels 0 .. channels - 1 of buffer, from sample start
// for n samples; true when there was one. A multiply-add per sample (NaN as soon as one sample is not finite,
// in four independent sums) tells whether a channel needs the second pass at all.
inline bool zeroNonFinite(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    bool found = false;
    for (int c = 0; c < channels; ++c)
    {
        float* x = buffer.getWritePointer(c, start);
        float probe[4] = {};
        int i = 0;
        for (; i + 4 <= n; i += 4)
            for (int k = 0; k < 4; ++k)
                probe[k] += x[i + k] * 0.0f;
        for (; i < n; ++i)
            probe[0] += x[i] * 0.0f;
        if (std::isfinite(probe[0] + probe[1] + probe[2] + probe[3]))
            continue;
        found = true;
        for (int s = 0; s < n; ++s)
            if (! std::isfinite(x[s]))
                x[s] = 0.0f;
    }
    return found;
}
