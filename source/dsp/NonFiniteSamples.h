#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Whether any of the n samples from x is not a finite number. An exponent of all ones marks one; the test on
// the bits runs four samples at a time.
inline bool hasNonFinite(const float* x, int n) noexcept
{
    int nonFinite = 0;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff), largestFinite = _mm_set1_epi32(0x7f7fffff);
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4)
    {
        const __m128i bits = _mm_castps_si128(_mm_loadu_ps(x + i));
        any = _mm_or_si128(any, _mm_cmpgt_epi32(_mm_and_si128(bits, magnitude), largestFinite));
    }
    nonFinite = _mm_movemask_epi8(any);
#endif
    for (; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        nonFinite |= (int32_t) (bits & 0x7fffffffu) > 0x7f7fffff ? 1 : 0;
    }
    return nonFinite != 0;
}

// Zeroes every sample that is not a finite number in channels 0 .. channels - 1 of buffer, from sample start
// for n samples; true when there was one. A channel is written only when it holds one.
inline bool zeroNonFinite(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    bool found = false;
    for (int c = 0; c < channels; ++c)
    {
        if (! hasNonFinite(buffer.getReadPointer(c, start), n))
            continue;
        found = true;
        float* x = buffer.getWritePointer(c, start);
        for (int s = 0; s < n; ++s)
            if (! std::isfinite(x[s]))
                x[s] = 0.0f;
    }
    return found;
}
