// The packed reads of SimpleResampler::renderReads: four reads to a register, every step the same
// arithmetic as the one-read path, so each lane's output is bit for bit that read's.
#include "sampler/SimpleResampler.h"

#include <array>
#include <cmath>

#if VANTOREL_PACKED_READS
namespace
{
__m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// exactLerp lane by lane, its branches turned into selections: the same operations on each lane.
__m128 exactLerpPacked(__m128 a, __m128 b, __m128 t) noexcept
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 across = _mm_or_ps(_mm_and_ps(_mm_cmple_ps(a, zero), _mm_cmpge_ps(b, zero)),
                                    _mm_and_ps(_mm_cmpge_ps(a, zero), _mm_cmple_ps(b, zero)));
    const __m128 acrossValue = _mm_add_ps(_mm_mul_ps(t, b), _mm_mul_ps(_mm_sub_ps(one, t), a));
    const __m128 x = _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
    // std::max(b, x) where (t > 1) == (b > a), else std::min(b, x); max_ps and min_ps return b on NaN as those do.
    const __m128 differ = _mm_xor_ps(_mm_cmpgt_ps(t, one), _mm_cmpgt_ps(b, a));
    const __m128 bounded = select(differ, _mm_min_ps(x, b), _mm_max_ps(x, b));
    return select(across, acrossValue, select(_mm_cmpeq_ps(t, one), b, bounded));
}

// std::floor of two positions below 2^30 in magnitude, down to the sign of a zero result.
__m128d floorPacked(__m128d x) noexcept
{
    const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    const __m128d down = _mm_sub_pd(truncated, _mm_and_pd(_mm_cmpgt_pd(truncated, x), _mm_set1_pd(1.0)));
    const __m128d signOfZero = _mm_and_pd(_mm_and_pd(x, _mm_set1_pd(-0.0)), _mm_cmpeq_pd(down, _mm_setzero_pd()));
    return _mm_or_pd(down, signOfZero);
}

// min(hi, v) and max(lo, v) of four ints, as SSE2 has neither.
__m128i minInts(__m128i v, __m128i hi) noexcept
{
    const __m128i above = _mm_cmpgt_epi32(v, hi);
    return _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, v));
}

__m128i maxInts(__m128i v, __m128i lo) noexcept
{
    const __m128i above = _mm_cmpgt_epi32(v, lo);
    return _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, lo));
}

// One low-pass stage of four lanes, in the order of LowpassStage::process.
__m128 lowpassPacked(__m128 x, __m128 g, __m128 r2, __m128 h, __m128& s1, __m128& s2) noexcept
{
    const __m128 yHP = _mm_mul_ps(h, _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(s1, _mm_add_ps(g, r2))), s2));
    const __m128 yBP = _mm_add_ps(_mm_mul_ps(yHP, g), s1);
    s1 = _mm_add_ps(_mm_mul_ps(yHP, g), yBP);
    const __m128 yLP = _mm_add_ps(_mm_mul_ps(yBP, g), s2);
    s2 = _mm_add_ps(_mm_mul_ps(yBP, g), yLP);
    return yLP;
}
} // namespace

void SimpleResampler::renderPacked(ConstantSpeedRead* reads, int numReads, int sourceLength, float* const* dests,
                                   int numOutput) noexcept
{
    // Groups of four lanes; lanes past the last read repeat the first and write nowhere.
    constexpr int lanes = 4, maxGroups = maxParallelReads / lanes;
    const int groups = (numReads + lanes - 1) / lanes;
    struct Group
    {
        __m128 g1, r1, h1, g2, r2, h2, one1, one2, two1, two2, filtered;
    };
    std::array<Group, (size_t) maxGroups> packed;
    std::array<ConstantSpeedRead*, (size_t) maxParallelReads> lane;
    for (int l = 0; l < groups * lanes; ++l)
        lane[(size_t) l] = &reads[l < numReads ? l : 0];

    for (int k = 0; k < groups; ++k)
    {
        alignas(16) float f[11][lanes];
        for (int l = 0; l < lanes; ++l)
        {
            const auto& read = *lane[(size_t) (k * lanes + l)];
            const float values[11] = { read.stageOne.g,
                                       read.stageOne.R2,
                                       read.stageOne.h,
                                       read.stageTwo.g,
                                       read.stageTwo.R2,
                                       read.stageTwo.h,
                                       read.states.one1,
                                       read.states.one2,
                                       read.states.two1,
                                       read.states.two2,
                                       0.0f };
            for (int i = 0; i < 11; ++i)
                f[i][l] = values[i];
            f[10][l] = read.antiAlias ? 1.0f : 0.0f;
        }
        auto& p = packed[(size_t) k];
        p = { _mm_load_ps(f[0]),
              _mm_load_ps(f[1]),
              _mm_load_ps(f[2]),
              _mm_load_ps(f[3]),
              _mm_load_ps(f[4]),
              _mm_load_ps(f[5]),
              _mm_load_ps(f[6]),
              _mm_load_ps(f[7]),
              _mm_load_ps(f[8]),
              _mm_load_ps(f[9]),
              _mm_cmpneq_ps(_mm_load_ps(f[10]), _mm_setzero_ps()) };
    }

    // Positions and speeds, two lanes to a register; the neighbours as neighboursOf finds them without looping.
    __m128d position[2 * maxGroups], speed[2 * maxGroups];
    const float* sources[maxParallelReads];
    for (int l = 0; l < groups * lanes; l += 2)
    {
        position[l / 2] = _mm_setr_pd(lane[(size_t) l]->position, lane[(size_t) l + 1]->position);
        speed[l / 2] = _mm_setr_pd(lane[(size_t) l]->speed, lane[(size_t) l + 1]->speed);
    }
    for (int l = 0; l < groups * lanes; ++l)
        sources[l] = lane[(size_t) l]->source;
    const __m128d low = _mm_set1_pd(-2.0), high = _mm_set1_pd((double) sourceLength);
    const __m128i last = _mm_set1_epi32(sourceLength - 1), zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);

    // A group whose reads all step by exactly 1 from whole positions reads whole samples, the common case
    // of a player at its own speed: its index counts up and its fraction stays 0, without position arithmetic.
    bool wholeSteps[maxGroups];
    __m128i wholeIndex[maxGroups];
    for (int k = 0; k < groups; ++k)
    {
        alignas(16) int start[lanes];
        wholeSteps[k] = true;
        for (int l = 0; l < lanes; ++l)
        {
            const auto& read = *lane[(size_t) (k * lanes + l)];
            wholeSteps[k] = wholeSteps[k] && read.speed == 1.0 && read.position == std::floor(read.position);
            start[l] = (int) read.position;
        }
        wholeIndex[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(start));
    }
    const __m128i lowest = _mm_set1_epi32(-2), highest = _mm_set1_epi32(sourceLength);

    alignas(16) int indexA[lanes], indexB[lanes];
    alignas(16) float y[lanes];
    for (int n = 0; n < numOutput; ++n)
    {
        for (int k = 0; k < groups; ++k)
        {
            __m128i i;
            __m128 t;
            if (wholeSteps[k])
            {
                i = maxInts(minInts(wholeIndex[k], highest), lowest);
                wholeIndex[k] = _mm_add_epi32(wholeIndex[k], one);
                t = _mm_setzero_ps();
            }
            else
            {
                auto& p0 = position[2 * k];
                auto& p1 = position[2 * k + 1];
                // The bounds are whole, so the floor of the clamped position is the clamped floor.
                const __m128d floor0 = floorPacked(p0), floor1 = floorPacked(p1);
                i = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(floor0, low), high)),
                                       _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(floor1, low), high)));
                t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(p0, floor0)), _mm_cvtpd_ps(_mm_sub_pd(p1, floor1)));
                p0 = _mm_add_pd(p0, speed[2 * k]);
                p1 = _mm_add_pd(p1, speed[2 * k + 1]);
            }
            const __m128i atOrBelowEnd = minInts(i, last);
            _mm_store_si128(reinterpret_cast<__m128i*>(indexA),
                            _mm_andnot_si128(_mm_cmplt_epi32(i, zero), atOrBelowEnd));
            _mm_store_si128(reinterpret_cast<__m128i*>(indexB), _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_set1_epi32(-1)),
                                                                                 minInts(_mm_add_epi32(i, one), last)));
            // Gathered in registers: four scalar stores read back as one vector would stall the load.
            const float* const* src = sources + k * lanes;
            const __m128 a = _mm_setr_ps(src[0][indexA[0]], src[1][indexA[1]], src[2][indexA[2]], src[3][indexA[3]]);
            const __m128 b = _mm_setr_ps(src[0][indexB[0]], src[1][indexB[1]], src[2][indexB[2]], src[3][indexB[3]]);

            auto& p = packed[(size_t) k];
            const __m128 x = exactLerpPacked(a, b, t);
            const __m128 stage = lowpassPacked(lowpassPacked(x, p.g1, p.r1, p.h1, p.one1, p.one2), p.g2, p.r2, p.h2,
                                               p.two1, p.two2);
            _mm_store_ps(y, select(p.filtered, stage, x));
            for (int l = 0; l < lanes && k * lanes + l < numReads; ++l)
                dests[k * lanes + l][n] = y[l];
        }
    }
}
#endif
