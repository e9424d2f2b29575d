#include "sampler/SimpleResampler.h"

#include "framework/util/ExactLerp.h"

#include <array>
#include <cmath>

namespace
{
constexpr double downsamplingThreshold = 1.0001;

// A walk longer than this many source samples per output means the caller moved the read position without
// a reset: the pair is re-seeded instead, so that one output never walks the whole source.
int longestWalkFor(double speed) noexcept { return 64 + 4 * (int) std::ceil(std::abs(speed)); }

double sanitised(double value) noexcept { return std::isfinite(value) ? value : 0.0; }
} // namespace

SimpleResampler::SimpleResampler()
{
    workIn.ensureStorageAllocated(1544);
    workOut.ensureStorageAllocated(1544);

    // Tuned like a freshly prepared JUCE state-variable filter until the first refresh.
    stageOne.setCutoff(1000.0f);
    stageTwo.setCutoff(1000.0f);
}

void SimpleResampler::LowpassStage::setCutoff(float newCutoffHz) noexcept
{
    const auto resonance = (float) (1.0 / std::sqrt(2.0)); // the framework filter's default
    g = (float) std::tan(juce::MathConstants<double>::pi * (double) newCutoffHz / nominalRate);
    R2 = (float) (1.0 / (double) resonance);
    h = (float) (1.0 / (1.0 + (double) (R2 * g) + (double) (g * g)));
}

SimpleResampler::~SimpleResampler() = default;

//==================================================================================================
// Real-time path

void SimpleResampler::reset(float value)
{
    previousIndex = currentIndex = 0;
    previousValue = currentValue = value;
    pairFiltered = false;

    for (auto* filter : ellipticFilters)
        filter->reset(value);

    states = { value, value, value, value };
    filteredUntil = 0;
}

void SimpleResampler::refreshCoefficients(float speed)
{
    if (antiAlias)
        retune(lastSpeed, cutoffHz, stageOne, stageTwo, speed);
}

void SimpleResampler::retune(double& lastSpeed, float& cutoffHz, LowpassStage& stageOne, LowpassStage& stageTwo,
                             float speed) noexcept
{
    if (! std::isfinite(speed))
        return;

    const double s = std::max((double) speed, 0.001);
    const double threshold = std::min(0.05 * (lastSpeed + s) / 2.0, 0.01);
    if (std::abs(lastSpeed - s) < threshold)
        return;

    lastSpeed = s;
    const double r = juce::jlimit(0.0001, 10000.0, (double) speed);
    const double ratio = r > 1.0 ? 0.5 / r : 0.5 * r;
    cutoffHz = (float) (ratio < 0.025 ? 1200.0 : std::min(ratio, 0.45) * nominalRate);

    stageOne.setCutoff(cutoffHz);
    stageTwo.setCutoff(cutoffHz);
}

float SimpleResampler::filterSample(float x) { return filterWith(states, x); }

void SimpleResampler::shiftIntoPair(int index, float value) noexcept
{
    previousIndex = currentIndex;
    previousValue = currentValue;
    currentIndex = index;
    currentValue = value;
}

void SimpleResampler::preFilterUntil(int target, const float* source, int sourceLength, bool forward, bool loop)
{
    walk(target, source, sourceLength, forward, loop, states);
}

forcedinline void SimpleResampler::walk(int target, const float* source, int sourceLength, bool forward, bool loop,
                                        StageStates& s) noexcept
{
    if (! antiAlias || source == nullptr || sourceLength <= 0)
        return;

    const int step = forward ? 1 : -1;
    int k = filteredUntil;

    if (loop)
    {
        target = ((target % sourceLength) + sourceLength) % sourceLength;
        k = ((k % sourceLength) + sourceLength) % sourceLength;
        while (k != target)
        {
            k += step;
            if (k == sourceLength)
                k = 0;
            else if (k < 0)
                k = sourceLength - 1;
            filteredUntil = k;
            shiftIntoPair(k, filterWith(s, source[k]));
        }
        return;
    }

    // Without a loop a target behind the direction of travel lies nowhere ahead: walking on would only stop
    // at the source's far end, a whole clip filtered for one output (a forward read before the start after
    // a reverse scratch, once a block).
    if (forward ? target < k : target > k)
        return;

    while (k != target)
    {
        k += step;
        filteredUntil = k;
        if (k < 0 || k >= sourceLength)
            break;
        shiftIntoPair(k, filterWith(s, source[k]));
    }
}

forcedinline SimpleResampler::Neighbours SimpleResampler::neighboursOf(double position, int sourceLength,
                                                                       bool loop) noexcept
{
    if (loop)
    {
        // Callers pass positions already wrapped into (-L, L); the double wrap keeps any other value legal.
        const auto i = (int) std::floor(std::fmod(position, (double) sourceLength));
        return { ((i % sourceLength) + sourceLength) % sourceLength,
                 (((i + 1) % sourceLength) + sourceLength) % sourceLength };
    }

    const auto i = (int) std::floor(juce::jlimit(-2.0, (double) sourceLength, position));
    return { i < 0 ? 0 : std::min(sourceLength - 1, i), i < -1 ? 0 : std::min(sourceLength - 1, i + 1) };
}

void SimpleResampler::seedPair(const float* source, const Neighbours& n) noexcept
{
    // Seeded in travel order: the walk target (B forwards, A backwards) is the current sample.
    if (forwardFlag)
    {
        previousIndex = n.indexA;
        previousValue = source[n.indexA];
        currentIndex = n.indexB;
        currentValue = source[n.indexB];
    }
    else
    {
        previousIndex = n.indexB;
        previousValue = source[n.indexB];
        currentIndex = n.indexA;
        currentValue = source[n.indexA];
    }
}

float SimpleResampler::interpolateFilteredPair(const Neighbours& n, bool forward, float fraction) const noexcept
{
    if (n.indexA == n.indexB)
        return currentValue; // held at an end of the source

    // Forwards the walk ends on B, backwards on A: in both cases the output lies between A and B at `fraction`.
    return forward ? exactLerp(previousValue, currentValue, fraction)
                   : exactLerp(currentValue, previousValue, fraction);
}

template <typename SpeedAt>
double SimpleResampler::process(float* dest, const float* source, int sourceLength, double startPosition, int numOutput,
                                bool loop, SpeedAt speedAt)
{
    double distance = 0.0;

    if (source == nullptr || sourceLength <= 0)
    {
        for (int n = 0; n < numOutput; ++n)
        {
            dest[n] = 0.0f;
            distance += sanitised(speedAt(n));
        }
        return distance;
    }

    const double length = sourceLength;
    double p = sanitised(startPosition);
    if (loop)
        p = std::fmod(p, length);

    bool lastDownsampling = false;
    auto local = states; // in registers for the loop, stored back once

    for (int n = 0; n < numOutput; ++n)
    {
        const double v = sanitised(speedAt(n));
        const bool forward = v >= 0.0;
        const auto ab = neighboursOf(p, sourceLength, loop);
        refreshCoefficients((float) std::abs(v));

        const auto fraction = (float) (p - std::floor(p));
        const bool downsampling = antiAlias && std::abs(v) > downsamplingThreshold;
        float y;

        if (downsampling)
        {
            const int target = forward ? ab.indexB : ab.indexA;
            int gap = forward ? target - filteredUntil : filteredUntil - target;
            if (loop)
                gap = ((gap % sourceLength) + sourceLength) % sourceLength;

            if (! pairFiltered || forward != forwardFlag || gap < 0 || gap > longestWalkFor(v))
            {
                forwardFlag = forward;
                seedPair(source, ab);
                filteredUntil = target;
                pairFiltered = true;
            }

            walk(target, source, sourceLength, forward, loop, local);
            y = interpolateFilteredPair(ab, forward, fraction);
        }
        else
        {
            filteredUntil = forward ? ab.indexB : ab.indexA;
            pairFiltered = false;
            y = exactLerp(source[ab.indexA], source[ab.indexB], fraction);
        }

        p += v;
        if (loop)
            p = std::fmod(p, length);

        if (! downsampling)
            y = filterWith(local, y);

        dest[n] = y;
        forwardFlag = forward;
        lastDownsampling = downsampling;
        distance += v;
    }

    // Align the pre-filter with the next block's first walk target, so that block edges are seamless.
    if (lastDownsampling && numOutput > 0)
    {
        int next = (int) std::floor(loop ? p : juce::jlimit(-2.0, length, p)) + (forwardFlag ? 1 : 0);
        if (loop)
            next = ((next % sourceLength) + sourceLength) % sourceLength;

        if (filteredUntil != next)
            walk(next, source, sourceLength, forwardFlag, loop, local);
    }

    for (auto* state : { &local.one1, &local.one2, &local.two1, &local.two2 })
        juce::dsp::util::snapToZero(*state);
    states = local;
    return distance;
}

bool SimpleResampler::readsWithoutPreFilter(float speed) const noexcept
{
    return ! (antiAlias && std::abs(sanitised((double) speed)) > downsamplingThreshold);
}

SimpleResampler::ConstantSpeedRead SimpleResampler::takeRead(const float* source, double startPosition,
                                                             float speed) const noexcept
{
    return {
        source,   sanitised(startPosition), sanitised((double) speed), stageOne, stageTwo, states, lastSpeed, cutoffHz,
        antiAlias
    };
}

void SimpleResampler::retuneAsReadAt(float speed) noexcept
{
    refreshCoefficients((float) std::abs(sanitised((double) speed)));
}

void SimpleResampler::renderReads(ConstantSpeedRead* reads, int numReads, int sourceLength, float* const* dests,
                                  int numOutput) noexcept
{
    jassert(numReads <= maxParallelReads && sourceLength > 0);
    numReads = juce::jlimit(0, maxParallelReads, numReads);
    if (sourceLength <= 0)
        return;

    // The steps of process() on the interpolating path, one read after the other within each output sample.
    // At one speed the tuning can only move on the first output, so it is done once.
    for (int r = 0; r < numReads; ++r)
        if (auto& read = reads[r]; read.antiAlias)
            retune(read.lastSpeed, read.cutoffHz, read.stageOne, read.stageTwo, (float) std::abs(read.speed));

#if VANTOREL_PACKED_READS
    // The packed path finds neighbours with 32-bit conversions: every position it passes must stay well inside.
    bool inRange = true;
    for (int r = 0; r < numReads; ++r)
        inRange = inRange && std::abs(reads[r].position) + numOutput * std::abs(reads[r].speed) < 1073741824.0;
    if (inRange)
    {
        renderPacked(reads, numReads, sourceLength, dests, numOutput);
        return;
    }
#endif
    for (int n = 0; n < numOutput; ++n)
    {
        for (int r = 0; r < numReads; ++r)
        {
            auto& read = reads[r];
            const auto ab = neighboursOf(read.position, sourceLength, false);
            const auto fraction = (float) (read.position - std::floor(read.position));
            float y = exactLerp(read.source[ab.indexA], read.source[ab.indexB], fraction);
            read.position += read.speed;
            if (read.antiAlias)
            {
                auto& s = read.states;
                y = read.stageTwo.process(read.stageOne.process(y, s.one1, s.one2), s.two1, s.two2);
            }
            dests[r][n] = y;
        }
    }
}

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

double SimpleResampler::resample(float* dest, const float* source, int sourceLength, float startPosition,
                                 const float* speeds, int numSpeeds, bool loop)
{
    return process(dest, source, sourceLength, startPosition, numSpeeds, loop,
                   [speeds](int n) { return (double) speeds[n]; });
}

double SimpleResampler::resample(float* dest, const float* source, int sourceLength, double startPosition,
                                 const float* speeds, int numSpeeds, bool loop)
{
    return process(dest, source, sourceLength, startPosition, numSpeeds, loop,
                   [speeds](int n) { return (double) speeds[n]; });
}

double SimpleResampler::resample(float* dest, const float* source, int sourceLength, float startPosition,
                                 const juce::Array<float>& speeds, bool loop)
{
    return resample(dest, source, sourceLength, startPosition, speeds.begin(), speeds.size(), loop);
}

double SimpleResampler::resampleConstantRate(float* dest, const float* source, int sourceLength, float startPosition,
                                             int numOutput, float step, bool loop)
{
    refreshCoefficients(std::abs(step));
    return process(dest, source, sourceLength, startPosition, numOutput, loop, [step](int) { return (double) step; });
}

//==================================================================================================
// Worker-thread path

void SimpleResampler::designElliptic()
{
    const auto designed = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderEllipticMethod(
        cutoffHz, nominalRate, 0.025f, -1.0f, -48.0f);

    ellipticCoefficients = designed;
    while (ellipticFilters.size() < ellipticCoefficients.size())
        ellipticFilters.add(new juce::dsp::IIR::Filter<float>());
    ellipticFilters.removeRange(ellipticCoefficients.size(), ellipticFilters.size());

    for (int k = 0; k < ellipticFilters.size(); ++k)
        ellipticFilters[k]->coefficients = ellipticCoefficients[k];
}

double SimpleResampler::resampleBuffer(juce::Array<float>& output, const juce::Array<float>& input)
{
    const int n = input.size(), m = output.size();
    if (n == 0 || m == 0)
        return m;

    const double ratio = (double) n / (double) m;
    refreshCoefficients((float) ratio);

    // The period is repeated long enough for the interpolator's history and the filter to settle before the
    // period that is taken. Reading starts one latency ahead, so that output j lies at input j x ratio; the
    // period taken starts at output m / 2 plus whole periods, so that its phase does not depend on the skip.
    constexpr int latency = 100, taps = 100, readAhead = 8;
    const int skippedPeriods = (int) std::ceil(std::max(0.0, (latency + taps) / ratio - m / 2) / m);
    const int firstTaken = m / 2 + skippedPeriods * m;
    workOut.resize(firstTaken + m);
    workIn.resize((int) std::ceil(workOut.size() * ratio) + latency + readAhead);
    for (int k = 0; k < workIn.size(); ++k)
        workIn.set(k, input[(k + latency) % n] - input[0]);

    const bool filterFirst = antiAlias && lastSpeed > downsamplingThreshold;

    if (antiAlias)
        designElliptic();

    const auto runElliptic = [this](juce::Array<float>& work) {
        for (auto* filter : ellipticFilters)
            for (auto& x : work)
                x = filter->processSample(x);
    };

    if (filterFirst)
    {
        reset(0.0f);
        runElliptic(workIn);
    }

    juce::Interpolators::WindowedSinc interpolator;
    interpolator.process(ratio, workIn.begin(), workOut.begin(), workOut.size());

    if (antiAlias && ! filterFirst)
        runElliptic(workOut);

    double sum = 0.0;
    for (int k = 0; k < m; ++k)
    {
        output.set(k, workOut[firstTaken + k]);
        sum += (double) output[k];
    }

    const auto mean = (float) (sum / m);
    for (auto& x : output)
        x -= mean;

    return m;
}
