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
    crossfadeLeft = 0;
    lastWasDownsampling = false;
}

void SimpleResampler::refreshCoefficients(float speed)
{
    if (antiAlias)
        retune(lastSpeed, cutoffHz, stageOne, stageTwo, speed);
}

forcedinline bool SimpleResampler::movesTuning(double lastSpeed, float speed) noexcept
{
    if (! std::isfinite(speed))
        return false;
    const double s = std::max((double) speed, 0.001);
    const double threshold = std::min(0.05 * (lastSpeed + s) / 2.0, 0.01);
    return ! (std::abs(lastSpeed - s) < threshold);
}

forcedinline void SimpleResampler::retune(double& lastSpeed, float& cutoffHz, LowpassStage& stageOne,
                                          LowpassStage& stageTwo, float speed) noexcept
{
    if (! movesTuning(lastSpeed, speed))
        return;

    const double s = std::max((double) speed, 0.001);

    lastSpeed = s;
    const double r = juce::jlimit(0.0001, 10000.0, (double) speed);
    const double ratio = r > 1.0 ? 0.5 / r : 0.5 * r;
    cutoffHz = (float) (ratio < 0.025 ? 1200.0 : std::min(ratio, 0.45) * nominalRate);

    // Both stages share one tuning: designed once.
    stageOne.setCutoff(cutoffHz);
    stageTwo = stageOne;
}

float SimpleResampler::filterSample(float x) { return filterWith(states, x); }

void SimpleResampler::preFilterUntil(int target, const float* source, int sourceLength, bool forward, bool loop)
{
    if (source != nullptr)
        walk<1>(target, &source, sourceLength, forward, loop, &states, &previousValue, &currentValue);
}

template <int N>
forcedinline void SimpleResampler::walk(int target, const float* const* sources, int sourceLength, bool forward,
                                        bool loop, StageStates* s, float* previous, float* current) noexcept
{
    if (! antiAlias || sourceLength <= 0)
        return;

    const int step = forward ? 1 : -1;
    int k = filteredUntil;
    const auto shiftIn = [&](int index) {
        previousIndex = currentIndex;
        currentIndex = index;
        for (int c = 0; c < N; ++c)
        {
            previous[c] = current[c];
            current[c] = filterWith(s[c], sources[c][index]);
        }
    };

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
            shiftIn(k);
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
        shiftIn(k);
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

// The readers after the first follow it: the tuning, the walk and the direction are the first reader's,
// worked out once; only the sample values and the filter states are each reader's own.
template <int N, typename SpeedAt>
double SimpleResampler::process(SimpleResampler* const* readers, float* const* dests, const float* const* sources,
                                int sourceLength, double startPosition, int numOutput, bool loop, SpeedAt speedAt)
{
    auto& r = *readers[0];
    double distance = 0.0;

    if (sourceLength <= 0)
    {
        for (int n = 0; n < numOutput; ++n)
        {
            for (int c = 0; c < N; ++c)
                dests[c][n] = 0.0f;
            distance += sanitised(speedAt(n));
        }
        return distance;
    }

    const double length = sourceLength;
    double p = sanitised(startPosition);
    if (loop)
        p = wrapPosition(p, length);

    bool lastDownsampling = r.lastWasDownsampling;
    // In registers for the loop, stored back once.
    StageStates local[N];
    float previous[N], current[N];
    for (int c = 0; c < N; ++c)
    {
        local[c] = readers[c]->states;
        previous[c] = readers[c]->previousValue;
        current[c] = readers[c]->currentValue;
    }

    for (int n = 0; n < numOutput; ++n)
    {
        const double v = sanitised(speedAt(n));
        const bool forward = v >= 0.0;
        const auto ab = neighboursOf(p, sourceLength, loop);
        // Most speeds move the tuning too little to retune: that test alone is made here.
        if (const auto speed = (float) std::abs(v); r.antiAlias && movesTuning(r.lastSpeed, speed))
            r.refreshCoefficients(speed);

        const auto fraction = (float) (p - std::floor(p));
        const bool downsampling = r.antiAlias && std::abs(v) > downsamplingThreshold;
        float y[N];

        if (downsampling)
        {
            const int target = forward ? ab.indexB : ab.indexA;
            int gap = forward ? target - r.filteredUntil : r.filteredUntil - target;
            if (loop)
                gap = wrapIndex(gap, sourceLength);

            // Every longest walk is over 64, so the common short gap skips working it out.
            if (! r.pairFiltered || forward != r.forwardFlag || gap < 0 || (gap > 64 && gap > longestWalkFor(v)))
            {
                // Seeded in travel order: the walk target (B forwards, A backwards) is the current sample.
                r.forwardFlag = forward;
                r.previousIndex = forward ? ab.indexA : ab.indexB;
                r.currentIndex = target;
                for (int c = 0; c < N; ++c)
                {
                    previous[c] = sources[c][r.previousIndex];
                    current[c] = sources[c][target];
                }
                r.filteredUntil = target;
                r.pairFiltered = true;
                // Coming from the bare linear read, the stages hold nothing recent: they start settled on
                // the sample they meet, the output crossfading to them while they take up the signal.
                if (! r.filterBelowSpeedOne && ! lastDownsampling && r.crossfadeLeft == 0)
                    for (int c = 0; c < N; ++c)
                        local[c] = { 0.0f, current[c], 0.0f, current[c] };
            }

            r.walk<N>(target, sources, sourceLength, forward, loop, local, previous, current);
            // Forwards the walk ends on B, backwards on A: in both cases the output lies between A and B at
            // `fraction`; a pair held at an end of the source is its current sample.
            for (int c = 0; c < N; ++c)
                y[c] = ab.indexA == ab.indexB ? current[c]
                       : forward              ? exactLerpWithoutBranches(previous[c], current[c], fraction)
                                              : exactLerpWithoutBranches(current[c], previous[c], fraction);
        }
        else
        {
            r.filteredUntil = forward ? ab.indexB : ab.indexA;
            r.pairFiltered = false;
            for (int c = 0; c < N; ++c)
                y[c] = exactLerpWithoutBranches(sources[c][ab.indexA], sources[c][ab.indexB], fraction);
        }

        p += v;
        if (loop)
            p = wrapPosition(p, length);

        if (r.filterBelowSpeedOne || ! r.antiAlias)
        {
            for (int c = 0; c < N; ++c)
                dests[c][n] = downsampling ? y[c] : r.filterWith(local[c], y[c]);
        }
        else
        {
            if (downsampling != lastDownsampling)
                r.crossfadeLeft = pathCrossfadeLength - r.crossfadeLeft;
            if (r.crossfadeLeft == 0)
            {
                for (int c = 0; c < N; ++c)
                    dests[c][n] = y[c];
            }
            else
            {
                // The weight of the path being left.
                const float w = (float) r.crossfadeLeft-- / (float) pathCrossfadeLength;
                for (int c = 0; c < N; ++c)
                {
                    const float linear = downsampling ? exactLerpWithoutBranches(sources[c][ab.indexA],
                                                                                 sources[c][ab.indexB], fraction)
                                                      : y[c];
                    const float filtered = downsampling ? y[c] : r.filterWith(local[c], y[c]);
                    dests[c][n] = downsampling ? y[c] + (linear - y[c]) * w : linear + (filtered - linear) * w;
                }
            }
        }
        r.forwardFlag = forward;
        lastDownsampling = downsampling;
        distance += v;
    }

    // Align the pre-filter with the next block's first walk target, so that block edges are seamless.
    if (lastDownsampling && numOutput > 0)
    {
        int next = (int) std::floor(loop ? p : juce::jlimit(-2.0, length, p)) + (r.forwardFlag ? 1 : 0);
        if (loop)
            next = wrapIndex(next, sourceLength);

        if (r.filteredUntil != next)
            r.walk<N>(next, sources, sourceLength, r.forwardFlag, loop, local, previous, current);
    }

    r.lastWasDownsampling = lastDownsampling;
    for (int c = 0; c < N; ++c)
    {
        auto& reader = *readers[c];
        for (auto* state : { &local[c].one1, &local[c].one2, &local[c].two1, &local[c].two2 })
            juce::dsp::util::snapToZero(*state);
        reader.states = local[c];
        reader.previousValue = previous[c];
        reader.currentValue = current[c];
        if (c > 0)
            reader.followPlaceOf(r);
    }
    return distance;
}

void SimpleResampler::followPlaceOf(const SimpleResampler& other) noexcept
{
    lastSpeed = other.lastSpeed;
    cutoffHz = other.cutoffHz;
    stageOne = other.stageOne;
    stageTwo = other.stageTwo;
    filteredUntil = other.filteredUntil;
    pairFiltered = other.pairFiltered;
    forwardFlag = other.forwardFlag;
    previousIndex = other.previousIndex;
    currentIndex = other.currentIndex;
    filterBelowSpeedOne = other.filterBelowSpeedOne;
    crossfadeLeft = other.crossfadeLeft;
    lastWasDownsampling = other.lastWasDownsampling;
}

bool SimpleResampler::standsWith(const SimpleResampler& other) const noexcept
{
    const auto sameTuning = [](const LowpassStage& a, const LowpassStage& b) {
        return a.g == b.g && a.R2 == b.R2 && a.h == b.h;
    };
    return antiAlias == other.antiAlias && lastSpeed == other.lastSpeed && cutoffHz == other.cutoffHz
           && sameTuning(stageOne, other.stageOne) && sameTuning(stageTwo, other.stageTwo)
           && filteredUntil == other.filteredUntil && pairFiltered == other.pairFiltered
           && forwardFlag == other.forwardFlag && previousIndex == other.previousIndex
           && currentIndex == other.currentIndex && filterBelowSpeedOne == other.filterBelowSpeedOne
           && crossfadeLeft == other.crossfadeLeft && lastWasDownsampling == other.lastWasDownsampling;
}

template <typename SpeedAt>
double SimpleResampler::process(float* dest, const float* source, int sourceLength, double startPosition, int numOutput,
                                bool loop, SpeedAt speedAt)
{
    if (source == nullptr)
        sourceLength = 0;
    SimpleResampler* self[] = { this };
    return process<1>(self, &dest, &source, sourceLength, startPosition, numOutput, loop, speedAt);
}

double SimpleResampler::resamplePair(SimpleResampler& left, SimpleResampler& right, float* leftDest, float* rightDest,
                                     const float* leftSource, const float* rightSource, int sourceLength,
                                     double startPosition, const float* speeds, int numSpeeds, bool loop)
{
    if (leftSource == nullptr || rightSource == nullptr || ! left.standsWith(right))
    {
        right.resample(rightDest, rightSource, sourceLength, startPosition, speeds, numSpeeds, loop);
        return left.resample(leftDest, leftSource, sourceLength, startPosition, speeds, numSpeeds, loop);
    }
    SimpleResampler* readers[] = { &left, &right };
    float* dests[] = { leftDest, rightDest };
    const float* sources[] = { leftSource, rightSource };
    return process<2>(readers, dests, sources, sourceLength, startPosition, numSpeeds, loop,
                      [speeds](int n) { return (double) speeds[n]; });
}

bool SimpleResampler::readsWithoutPreFilter(float speed) const noexcept
{
    // A reader that filters only above speed 1 and is leaving the pre-filter, or crossfading between its
    // paths, needs more of itself for its next read than its stages' state.
    const bool settledPath = filterBelowSpeedOne || (! lastWasDownsampling && crossfadeLeft == 0);
    return ! antiAlias || (std::abs(sanitised((double) speed)) <= downsamplingThreshold && settledPath);
}

bool SimpleResampler::readsBare(float speed) const noexcept
{
    return readsWithoutPreFilter(speed)
           && ! (antiAlias && (filterBelowSpeedOne || lastWasDownsampling || crossfadeLeft > 0));
}

SimpleResampler::ConstantSpeedRead SimpleResampler::takeRead(const float* source, double startPosition,
                                                             float speed) const noexcept
{
    // A reader that writes its linear read bare, and is not crossfading, reads the tail bare too.
    const bool filtered = antiAlias && (filterBelowSpeedOne || lastWasDownsampling || crossfadeLeft > 0);
    return {
        source,  sanitised(startPosition), sanitised((double) speed), stageOne, stageTwo, states, lastSpeed, cutoffHz,
        filtered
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
    return resampleConstantRate(dest, source, sourceLength, (double) startPosition, numOutput, (double) step, loop);
}

double SimpleResampler::resampleConstantRate(float* dest, const float* source, int sourceLength, double startPosition,
                                             int numOutput, double step, bool loop)
{
    refreshCoefficients((float) std::abs(step));
    return process(dest, source, sourceLength, startPosition, numOutput, loop, [step](int) { return step; });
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
