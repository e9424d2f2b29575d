// The level detector of the middle band and the per-sample gain it asks of the curves (audio thread).
#include "effects/dynamics/LumetraAP.h"

#include "effects/dynamics/SseMath.h"

#include <cmath>

namespace
{
// Counted on levelCounter, which wraps at levelPeriod: with a period of 50 the pushes fall at 0,
// 20 and 40 and then at 0 again, ten samples later.
constexpr int curveQueueDecimation = 20;
// 10^(g/20) as e^(g ln 10 / 20), or as 2^(g log2(10) / 20).
constexpr float dbToNepers = 0.115129255f;
constexpr float log2TenOver20 = 0.16609640f;

// Per-sample factor of a one-pole follower that closes all but 1/e of a gap in the given time: 10
// ms at 48000 Hz gives exp(-1000 / 480000) = 0.9979. Zero, negative and non-finite times give 0,
// and the follower jumps to its target at once.
double timeCoefficient(double ms, double rate)
{
    const double samples = ms * rate;
    return samples > 0.0 && std::isfinite(samples) ? std::exp(-1000.0 / samples) : 0.0;
}

float toDb(double x) { return x > 0.0 ? (float) juce::jmax(20.0 * std::log10(x), -100.0) : -100.0f; }
} // namespace

// Fills gainArrays with linear gains and leaves the band's samples unchanged. Samples beyond the
// arrays' size get no gain, and without a sample or a rate nothing is written.
void LumetraAP::calculateGainArray(juce::AudioBuffer<float>& band)
{
    const int n = juce::jmin(band.getNumSamples(), (int) gainArrays[0].size());
    const double sr = getSampleRate();
    if (n <= 0 || sr <= 0.0)
        return;

    // The morph position, once per block: the "Morph" control while it is enabled, else the bank the
    // preset follows (kept in an atomic, since the preset tree is not for the audio thread).
    auto& morphParam = *getMidiParam(morphIndex);
    const float morph = morphParam.isEnabled() ? morphParam.getParamValueProp() : (followsBankB.load() ? 1.0f : 0.0f);

    const double a = timeCoefficient((double) paramValue(attackIndex), sr);
    double r = timeCoefficient((double) paramValue(releaseIndex), sr);
    const double s = timeCoefficient((double) paramValue(smoothIndex), sr);
    const bool peakMode = paramValue(usePeakIndex) != 0.0f;
    const bool autoRelease = paramValue(autoReleaseIndex) != 0.0f;
    const bool hostPlaying = playing;

    band.setNotClear();
    // A tenth of a millisecond: 4 samples at 48000 Hz, and at least one at low rates.
    const int window = juce::jmax(1, (int) (sr / 10000.0));
    const int levelPeriod = juce::jmax(1, (int) (sr / (double) juce::jmax(historyZoom.load(), 1.0f)));

    // The envelope runs sample by sample; the curve and the exponential then take the whole block, where
    // no sample waits on the one before, and the smoothing follows. Two channels run side by side, so
    // that each waits on its own previous sample only.
    const int channels = juce::jmin(2, band.getNumChannels());
    if (channels <= 0)
        return;
    const float* x[2] = { band.getReadPointer(0), band.getReadPointer(channels - 1) };
    float* gains[2] = { gainArrays[0].data(), gainArrays[1].data() };
    // The second channel's envelope is written into its own gain array, and curveGains then
    // overwrites it in place. The first has an array of its own, since the display queues still
    // need the envelope after the gains are made.
    float* levels[2] = { envelopes.data(), gains[1] };
    float env[2] = { envelope[0], envelope[1] };
    double smoothed[2] = { smoothedGain[0], smoothedGain[1] };
    for (int c = 0; c < channels; ++c)
        detectorRms[(size_t) c].setWinSize(window);

    const auto envelopeStep = [&](int c, int i) VANTOREL_SSE_INLINE {
        auto& rms = detectorRms[(size_t) c];
        rms.addSamples(x[c] + i, 1);
        const float R = rms.getRms();
        const float K = peakMode || autoRelease ? rms.getPeak() : 0.0f;
        const float level = peakMode ? K : R;

        if (autoRelease && R > 0.0f)
        {
            // The ratio of peak to RMS sets the release: K = R gives 20 ms, K = 4 R gives 80 ms.
            // At R = 0 there is no ratio, and the last r stays in force.
            lastAutoReleaseMs = juce::jlimit(0.005f, 5000.0f, 20.0f * K / R);
            r = timeCoefficient((double) lastAutoReleaseMs, sr);
        }

        // The attack applies while the level lies above the envelope, the release otherwise. With
        // q = 0.9, an envelope of 0.5 and a level of 1 the next value is 0.9 * -0.5 + 1 = 0.55.
        const double q = level > env[c] ? a : r;
        const auto next = (float) (q * ((double) env[c] - (double) level) + (double) level);
        // A non-finite value would otherwise stay in the recursion for good; the envelope restarts
        // from 0.
        env[c] = std::isfinite(next) ? next : 0.0f;
        levels[c][i] = env[c];
    };
    if (autoRelease || channels < 2)
    {
        // The automatic release carries from one channel's block into the next, as it always has.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                envelopeStep(c, i);
    }
    else
    {
        // With a fixed release r does not change, so interleaving the channels gives the values
        // that one channel after the other would.
        for (int i = 0; i < n; ++i)
        {
            envelopeStep(0, i);
            envelopeStep(1, i);
        }
    }

    for (int c = 0; c < channels; ++c)
        curveGains(levels[c], gains[c], n, morph);

    const auto smoothingStep = [&](int c, int i) VANTOREL_SSE_INLINE {
        const auto G = (double) gains[c][i];
        smoothed[c] = s * (smoothed[c] - G) + G;
        if (! std::isfinite(smoothed[c]))
            smoothed[c] = 0.0;
        gains[c][i] = (float) smoothed[c];
    };
    for (int i = 0; i < n; ++i)
    {
        smoothingStep(0, i);
        if (channels > 1)
            smoothingStep(1, i);

        const float e = levels[0][i];
        levelCounter = (levelCounter + 1) % levelPeriod;
        // Gain times envelope is the output level: 0.5 * 0.5 = 0.25 reaches the queue as -12 dB.
        // The displays follow the first channel; this one pauses while the host is stopped, the
        // curve queues below do not.
        if (levelCounter == 0 && hostPlaying)
            push(levelDbQueue.get(), juce::jlimit(-60.0f, 0.0f, toDb(smoothed[0] * (double) e)));
        if (levelCounter % curveQueueDecimation == 0)
        {
            push(curveInQueue.get(), e);
            push(curveOutQueue.get(), gains[0][i] * e);
        }
    }

    for (int c = 0; c < channels; ++c)
    {
        // The states go back to the members, so that the next block carries on from the last
        // sample.
        envelope[(size_t) c] = env[c];
        smoothedGain[(size_t) c] = smoothed[c];
    }
}

// levels and gains may be the same array: each group of four is read before its results are
// stored. A block of 10 takes two groups and two scalar steps.
void LumetraAP::curveGains(const float* levels, float* gains, int n, float morph) const noexcept
{
    int i = 0;
#if VANTOREL_SSE_MATH
    using namespace SseMath;
    // The steps of getGainTargetFor and decibelsOf, four envelopes at a time; only the table reads go one by one.
    const __m128 one = _mm_set1_ps(1.0f), floorDb = _mm_set1_ps(minLevelDb), zero = _mm_setzero_ps();
    const __m128 blendA = _mm_set1_ps(1.0f - morph), blendB = _mm_set1_ps(morph);
    const auto& tableA = responseTables[0];
    const auto& tableB = responseTables[1];
    const auto entry = [](const std::array<std::atomic<float>, responseTableSize>& table, int k) {
        return k >= 0 && k < responseTableSize ? table[(size_t) k].load(std::memory_order_relaxed) : 0.0f;
    };
    const auto gainsOf = [&](__m128 level) VANTOREL_SSE_INLINE {
        const __m128i bits = _mm_castps_si128(level);
        const __m128 exponent = _mm_cvtepi32_ps(
            _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff)), _mm_set1_epi32(127)));
        const __m128 m = _mm_castsi128_ps(
            _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
        const __m128 t = _mm_div_ps(_mm_sub_ps(m, one), _mm_add_ps(m, one));
        const __m128 t2 = _mm_mul_ps(t, t);
        __m128 series = _mm_add_ps(_mm_set1_ps(0.2f), _mm_mul_ps(t2, _mm_set1_ps(1.0f / 7.0f)));
        series = _mm_add_ps(_mm_set1_ps(1.0f / 3.0f), _mm_mul_ps(t2, series));
        series = _mm_add_ps(one, _mm_mul_ps(t2, series));
        const __m128 lnM = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), t), series);
        const __m128 db = _mm_mul_ps(_mm_set1_ps(6.02059991f),
                                     _mm_add_ps(exponent, _mm_mul_ps(lnM, _mm_set1_ps(1.44269504f))));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(db, floorDb), zero);
        // Not below 1 (NaN included): 0 dB; above -80 dB: the logarithm; else the floor.
        const __m128 loud = _mm_cmpnlt_ps(level, one);
        // Both sides of each choice are computed for all four lanes; the masks then drop whatever
        // the logarithm made of zero, negative or NaN levels.
        const __m128 d = select(loud, zero, select(_mm_cmpgt_ps(level, _mm_set1_ps(1.0e-4f)), clamped, floorDb));

        const __m128 x = _mm_sub_ps(one, _mm_div_ps(d, floorDb));
        const __m128 p = _mm_mul_ps(x, _mm_set1_ps((float) (responseTableSize - 1)));
        const __m128i i0 = _mm_cvttps_epi32(p);
        const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(i0));
        alignas(16) int first[4];
        alignas(16) float fraction[4], a0[4], a1[4], b0[4], b1[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(first), i0);
        _mm_store_ps(fraction, f);
        for (int k = 0; k < 4; ++k)
        {
            const int next = fraction[k] > 0.0f ? first[k] + 1 : first[k];
            a0[k] = entry(tableA, first[k]);
            a1[k] = entry(tableA, next);
            b0[k] = entry(tableB, first[k]);
            b1[k] = entry(tableB, next);
        }
        const __m128 u = _mm_sub_ps(one, f);
        const __m128 a = _mm_add_ps(_mm_mul_ps(u, _mm_load_ps(a0)), _mm_mul_ps(f, _mm_load_ps(a1)));
        const __m128 b = _mm_add_ps(_mm_mul_ps(u, _mm_load_ps(b0)), _mm_mul_ps(f, _mm_load_ps(b1)));
        const __m128 blended = _mm_add_ps(_mm_mul_ps(blendA, a), _mm_mul_ps(blendB, b));
        const __m128 g = _mm_sub_ps(_mm_sub_ps(zero, blended), d);
        // The mask zeroes lanes at or below -100 dB, as the scalar loop does.
        const __m128 audible = _mm_cmpgt_ps(g, _mm_set1_ps(-100.0f));
        return _mm_and_ps(audible, exp2Of(_mm_mul_ps(g, _mm_set1_ps(log2TenOver20))));
    };
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(gains + i, gainsOf(_mm_loadu_ps(levels + i)));
#endif
    // Takes the last n % 4 samples, or the whole block where the vector part is not built.
    for (; i < n; ++i)
    {
        const float g = getGainTargetFor(levels[i], morph);
        gains[i] = g > -100.0f ? std::exp(dbToNepers * g) : 0.0f;
    }
}
