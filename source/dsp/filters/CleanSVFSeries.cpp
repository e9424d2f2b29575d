// Single-section clean state-variable pairs in series, in one loop over the block.
#include "dsp/filters/StateVariableFilters.h"

#include <limits>
#include <typeinfo>

#if defined(__GNUC__) && defined(__SSE2__)
#include <emmintrin.h>
#define VANTOREL_SERIES_PAIRS 1
#define VANTOREL_SERIES_INLINE __attribute__((always_inline))
#else
#define VANTOREL_SERIES_PAIRS 0
#endif

CleanSVF* CleanSVF::seriesMember(FilterTopology* topology) noexcept
{
    // A derived character that brought its own block loop would sound different in the series loop.
    if (topology == nullptr || (typeid(*topology) != typeid(CleanSVF) && typeid(*topology) != typeid(LinearSVF)))
        return nullptr;
    auto* svf = static_cast<CleanSVF*>(topology);
    return svf->activeSections == 1 ? svf : nullptr;
}

#if VANTOREL_SERIES_PAIRS
namespace
{
// A section's coefficients with the left channel's in lane 0 and the right's in lane 1.
struct PairMatrix
{
    __m128d s1U, s1S1, s1S2, s2U, s2S1, s2S2, outU, outS1, outS2;
};

// The channels of y that are no number leave the band as silence and restart it from silence, as
// runSectionsPair does for a channel alone. Rare, so kept out of the loop.
__attribute__((noinline)) __m128 restart(__m128 y, int finiteLanes, CleanSVF& left, CleanSVF& right, __m128d& s1,
                                         __m128d& s2) noexcept
{
    alignas(16) float lanes[4];
    alignas(16) double a[2], b[2];
    _mm_store_ps(lanes, y);
    _mm_store_pd(a, s1);
    _mm_store_pd(b, s2);
    CleanSVF* twins[] = { &left, &right };
    for (int c = 0; c < 2; ++c)
        if ((finiteLanes & (1 << c)) == 0)
        {
            lanes[c] = 0.0f;
            twins[c]->reset();
            a[c] = b[c] = 0.0;
        }
    s1 = _mm_load_pd(a);
    s2 = _mm_load_pd(b);
    return _mm_load_ps(lanes);
}
} // namespace
#endif

// Band k's steps are those of runSectionsPair with one section, in the same order and precision (the two
// channels side by side in the lanes of one register), and its output is rounded to float before the next
// band takes it, as the block between two passes would hold it.
template <size_t... Band>
void CleanSVF::runSeriesPair(CleanSVF* const* lefts, CleanSVF* const* rights, float* leftSamples, float* rightSamples,
                             int numSamples, std::index_sequence<Band...>) noexcept
{
#if VANTOREL_SERIES_PAIRS
    const auto pair = [](double l, double r) { return _mm_set_pd(r, l); };
    const auto matrixOf = [&](size_t k) {
        const auto& m = lefts[k]->matrices[0];
        const auto& n = rights[k]->matrices[0];
        return PairMatrix { pair(m.s1U, n.s1U),   pair(m.s1S1, n.s1S1),   pair(m.s1S2, n.s1S2),
                            pair(m.s2U, n.s2U),   pair(m.s2S1, n.s2S1),   pair(m.s2S2, n.s2S2),
                            pair(m.outU, n.outU), pair(m.outS1, n.outS1), pair(m.outS2, n.outS2) };
    };
    const PairMatrix m[] = { matrixOf(Band)... };
    __m128d s1[] = { pair(lefts[Band]->s1[0], rights[Band]->s1[0])... };
    __m128d s2[] = { pair(lefts[Band]->s2[0], rights[Band]->s2[0])... };
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());

    for (int i = 0; i < numSamples; ++i)
    {
        __m128 y = _mm_unpacklo_ps(_mm_load_ss(leftSamples + i), _mm_load_ss(rightSamples + i));
        const auto step = [&](size_t k) VANTOREL_SERIES_INLINE {
            const __m128d u = _mm_cvtps_pd(y), a = s1[k], b = s2[k];
            const auto& c = m[k];
            s1[k] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c.s1U, u), _mm_mul_pd(c.s1S1, a)), _mm_mul_pd(c.s1S2, b));
            s2[k] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c.s2U, u), _mm_mul_pd(c.s2S1, a)), _mm_mul_pd(c.s2S2, b));
            y = _mm_cvtpd_ps(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(c.outU, u), _mm_mul_pd(c.outS1, a)), _mm_mul_pd(c.outS2, b)));
            const int finiteLanes = _mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(y, magnitude), largest)) & 3;
            if (finiteLanes != 3)
                y = restart(y, finiteLanes, *lefts[k], *rights[k], s1[k], s2[k]);
        };
        (step(Band), ...);
        _mm_store_ss(leftSamples + i, y);
        _mm_store_ss(rightSamples + i, _mm_shuffle_ps(y, y, 1));
    }
    alignas(16) double a[2], b[2];
    const auto store = [&](size_t k) {
        _mm_store_pd(a, s1[k]);
        _mm_store_pd(b, s2[k]);
        lefts[k]->s1[0] = a[0];
        rights[k]->s1[0] = a[1];
        lefts[k]->s2[0] = b[0];
        rights[k]->s2[0] = b[1];
    };
    (store(Band), ...);
#else
    // Without vector registers each band's pair runs its own pass.
    ((lefts[Band]->runSectionsPair(*rights[Band], leftSamples, rightSamples, numSamples,
                                   std::make_index_sequence<1>())),
     ...);
#endif
}

void CleanSVF::processSeriesPair(CleanSVF* const* lefts, CleanSVF* const* rights, int count, float* leftSamples,
                                 float* rightSamples, int numSamples) noexcept
{
    for (int k = 0; k < count; ++k)
        for (auto* svf : { lefts[k], rights[k] })
            if (svf->matricesDirty)
                svf->refreshMatrices();

    switch (count)
    {
        case 1:
            runSeriesPair(lefts, rights, leftSamples, rightSamples, numSamples, std::make_index_sequence<1>());
            break;
        case 2:
            runSeriesPair(lefts, rights, leftSamples, rightSamples, numSamples, std::make_index_sequence<2>());
            break;
        case 3:
            runSeriesPair(lefts, rights, leftSamples, rightSamples, numSamples, std::make_index_sequence<3>());
            break;
        default:
            runSeriesPair(lefts, rights, leftSamples, rightSamples, numSamples, std::make_index_sequence<4>());
            break;
    }
}
