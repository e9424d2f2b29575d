#include "sampler/SimpleResampler.h"

#include "framework/util/ExactLerp.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double downsamplingThreshold = 1.0001;

// A walk longer than this many source samples per output means the caller moved the read position without
// a reset: the pair is re-seeded instead, so that one output never walks the whole source.
int longestWalkFor(double speed) noexcept { return 64 + 4 * (int) std::ceil(std::abs(speed)); }

double sanitised(double value) noexcept { return std::isfinite(value) ? value : 0.0; }

// ((i % length) + length) % length, without the divisions for the indices a circular read meets (within one
// length either side of the source).
forcedinline int wrapIndex(int i, int length) noexcept
{
    if (i >= 0)
        return i < length ? i : i % length;
    return i >= -length ? i + length : ((i % length) + length) % length;
}

forcedinline float selectFloat(bool condition, float whenTrue, float whenFalse) noexcept
{
    uint32_t t, f;
    std::memcpy(&t, &whenTrue, sizeof t);
    std::memcpy(&f, &whenFalse, sizeof f);
    const uint32_t mask = 0u - (uint32_t) condition;
    const uint32_t bits = (t & mask) | (f & ~mask);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// exactLerp, value for value, with every case computed and the answer picked by masks: the samples of a
// noisy line change sign at random, and a branch on their signs would be mispredicted every other sample.
forcedinline float exactLerpWithoutBranches(float a, float b, float t) noexcept
{
    const float across = t * b + (1.0f - t) * a;
    const float x = a + t * (b - a);
    const float larger = b < x ? x : b;  // std::max(b, x)
    const float smaller = x < b ? x : b; // std::min(b, x)
    const bool opposite = ((a <= 0.0f) & (b >= 0.0f)) | ((a >= 0.0f) & (b <= 0.0f));
    const bool towardsLarger = (t > 1.0f) == (b > a);
    const float along = selectFloat(t == 1.0f, b, selectFloat(towardsLarger, larger, smaller));
    return selectFloat(opposite, across, along);
}

// std::fmod(p, length) for a position that is usually already within one length of 0, where it is p itself.
forcedinline double wrapPosition(double p, double length) noexcept
{
    return p < length && p > -length ? p : std::fmod(p, length);
}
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

forcedinline void SimpleResampler::retune(double& lastSpeed, float& cutoffHz, LowpassStage& stageOne,
                                          LowpassStage& stageTwo, float speed) noexcept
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

    // Both stages share one tuning: designed once.
    stageOne.setCutoff(cutoffHz);
    stageTwo = stageOne;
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
        target = wrapIndex(target, sourceLength);
        k = wrapIndex(k, sourceLength);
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
        const auto i = (int) std::floor(wrapPosition(position, (double) sourceLength));
        return { wrapIndex(i, sourceLength), wrapIndex(i + 1, sourceLength) };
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

forcedinline float SimpleResampler::interpolateFilteredPair(const Neighbours& n, bool forward,
                                                            float fraction) const noexcept
{
    if (n.indexA == n.indexB)
        return currentValue; // held at an end of the source

    // Forwards the walk ends on B, backwards on A: in both cases the output lies between A and B at `fraction`.
    return forward ? exactLerpWithoutBranches(previousValue, currentValue, fraction)
                   : exactLerpWithoutBranches(currentValue, previousValue, fraction);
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
        p = wrapPosition(p, length);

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
                gap = wrapIndex(gap, sourceLength);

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
            y = exactLerpWithoutBranches(source[ab.indexA], source[ab.indexB], fraction);
        }

        p += v;
        if (loop)
            p = wrapPosition(p, length);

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
            next = wrapIndex(next, sourceLength);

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
