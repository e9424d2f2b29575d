/*
 * Turns a fractional read position that moves by one speed per output sample into interpolated
 * audio, and converts whole buffers to another length. The live read picks its path from the speed
 * the low-pass is designed for: above the threshold it filters source samples into a
 * previous/current pair and interpolates that, otherwise it interpolates raw samples and filters
 * the result. Filter state and the pair carry over between calls, so each block should start at
 * the position the last one returned. prepareToPlay must come first, since no low-pass is designed
 * without a sample rate. Whole-buffer conversions reset and reuse the same filters, so one object
 * cannot serve both uses at once.
 */
#include "sampler/LiveResampler.h"

#include "framework/util/ExactLerp.h"

#include <cmath>

namespace
{
constexpr float downsamplingThreshold = 1.0001f;
constexpr float blowUpLimit = 100.0f;
constexpr float stageFrequencies[] { 50.0f, 500.0f, 2122.0f };
constexpr float stageGain = 1.4125376f; // +3 dB after each shelving stage

// Turns NaN and infinity into 0, so that one bad speed holds the position still instead of
// spoiling it for the rest of the read.
float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }
} // namespace

// Reserves room for the largest marker count here, so that adding markers on the audio thread
// never allocates.
LiveResampler::LiveResampler() { jumpMarkers.ensureStorageAllocated(maxJumpMarkers); }

LiveResampler::~LiveResampler() = default;

void LiveResampler::prepareToPlay(int newSampleRate)
{
    weight = 0.0f;
    if (newSampleRate <= 0)
        return;

    // An unchanged rate keeps the existing shelf coefficients, whose creation allocates; the
    // filter states are cleared below either way.
    if ((float) newSampleRate != sampleRate)
    {
        sampleRate = (float) newSampleRate;
        // A shelf gain of 0.5 halves the shelved side; with stageGain each stage then gives about
        // 0.71 on that side and 1.41 on the other.
        constexpr float q = 0.70710677f, shelfGain = 0.5f;
        for (int s = 0; s < numStages; ++s)
        {
            const auto low = juce::dsp::IIR::Coefficients<float>::makeLowShelf(sampleRate, stageFrequencies[s], q,
                                                                               shelfGain);
            const auto high = juce::dsp::IIR::Coefficients<float>::makeHighShelf(sampleRate, stageFrequencies[s], q,
                                                                                 shelfGain);
            // Both channels share one coefficient object per stage but keep their own filter
            // state.
            for (int c = 0; c < 2; ++c)
            {
                lowShelf[s][c].coefficients = low;
                highShelf[s][c].coefficients = high;
            }
        }
    }

    refreshCoefficients(1.0f);
    // Must follow the coefficient changes: the framework's filter sizes its state for the new
    // order when it is reset, which keeps that allocation off the audio thread.
    resetFilters();
}

//==================================================================================================
// Audio thread

void LiveResampler::refreshCoefficients(float newSpeed)
{
    // A zero, negative or non-finite speed leaves the last design in force, so callers pass the
    // magnitude of a reverse speed.
    if (newSpeed == speed || ! std::isfinite(newSpeed) || newSpeed <= 0.0f)
        return;

    speed = newSpeed;
    // Without a sample rate only the speed is stored and the coefficients stay as they are.
    if (sampleRate <= 0.0f)
        return;

    // First-order Butterworth low-pass by the bilinear transform, as the framework designs it (computed
    // here so that the audio thread allocates nothing). At Nyquist the design's limit is the identity,
    // used there rather than a pole and a zero that cancel only approximately.
    const double ratio = speed > 1.0f ? 0.5 / (double) speed : 0.5 * (double) speed;
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    // Speed 2 and speed 0.5 both give ratio 0.25: n = tan(pi/4) = 1, so b0 = b1 = 0.5 and a1 = 0.
    // The gain at 0 Hz is 1 for any ratio, because b0 + b1 equals 1 + a1.
    if (ratio < 0.4999)
    {
        const auto n = (float) std::tan(juce::MathConstants<double>::pi * ratio);
        const float a0Inverse = 1.0f / (n + 1.0f);
        b0 = b1 = n * a0Inverse;
        a1 = (n - 1.0f) * a0Inverse;
    }

    for (auto& f : antiAliasFilters)
    {
        // Only the coefficients change; the state is kept so that the filter runs on through a
        // speed change within a block.
        f.b0 = b0;
        f.b1 = b1;
        f.a1 = a1;
    }
}

void LiveResampler::resetFilters()
{
    weight = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        previous[c] = current[c] = 0.0f;
        antiAliasFilters[c].reset();
        for (int s = 0; s < numStages; ++s)
        {
            lowShelf[s][c].reset();
            highShelf[s][c].reset();
        }
    }
}

forcedinline void LiveResampler::feedPair(const juce::AudioBuffer<float>& source, int index, int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        float x = source.getSample(c, index);
        if (antiAlias)
            x = antiAliasFilters[c].process(x);
        // Shifts the pair along, so it holds the last two samples fed in the direction of travel,
        // filtered or raw depending on antiAlias.
        previous[c] = current[c];
        current[c] = x;
    }
}

forcedinline int LiveResampler::walkTo(const juce::AudioBuffer<float>& source, int k, int target, bool forward,
                                       int channels) noexcept
{
    // Feeds every source sample from k up to target inclusive, in the direction of travel; samples outside
    // the source are skipped and the walk stops at its far end. Returns the next index to feed.
    const int length = source.getNumSamples();
    if (forward)
    {
        // Indices before the source are counted but not fed: from k = -2 to target 1 it feeds 0
        // and 1 and returns 2. A target already passed feeds nothing and leaves the pair as it is.
        for (; k <= target && k < length; ++k)
            if (k >= 0)
                feedPair(source, k, channels);
    }
    else
    {
        for (; k >= target && k >= 0; --k)
            if (k < length)
                feedPair(source, k, channels);
    }
    return k;
}

float LiveResampler::resample_Using_Freq_Array(const juce::AudioBuffer<float>* source,
                                               juce::AudioBuffer<float>& destination, const juce::Array<float>& speeds,
                                               float startPosition, float)
{
    return (float) resample_Using_Freq_Array(source, destination, speeds.begin(), speeds.size(),
                                             (double) finiteOrZero(startPosition));
}

double LiveResampler::resample_Using_Freq_Array(const juce::AudioBuffer<float>* source,
                                                juce::AudioBuffer<float>& destination, const float* speedArray,
                                                int numSpeeds, double startPosition)
{
    double p = std::isfinite(startPosition) ? startPosition : 0.0;
    const int numOutput = speedArray == nullptr ? 0 : std::min(numSpeeds, destination.getNumSamples());
    if (source == nullptr || numOutput <= 0)
    {
        // With nothing to write, the position still advances, so playback time goes on: speeds 1,
        // 1 and 0.5 from position 10 return 12.5.
        for (int n = 0; speedArray != nullptr && n < numSpeeds; ++n)
            p += (double) finiteOrZero(speedArray[n]);
        return p;
    }
    const float* speeds = speedArray;

    const int length = source->getNumSamples();
    const int channels = std::min({ 2, destination.getNumChannels(), source->getNumChannels() });
    float* out[2] = { destination.getWritePointer(0), channels > 1 ? destination.getWritePointer(1) : nullptr };

    // The walk index: the next source sample the anti-alias filter takes while down-sampling.
    int k = (int) (speeds[0] < 0.0f ? std::floor(p) : std::ceil(p));
    float lastSpeed = 0.0f;

    for (int n = 0; n < numOutput; ++n)
    {
        const float v = finiteOrZero(speeds[n]);
        // Redesigns only once the speed has moved 0.005 away from the designed one, which spares a
        // tangent per sample; slow drift still adds up to a redesign. Near standstill the last
        // design stays, and with it the choice of path below.
        if (std::abs(speed - std::abs(v)) >= 0.005f && std::abs(v) >= 0.01f)
            refreshCoefficients(std::abs(v));

        const bool forward = v >= 0.0f;
        const int step = forward ? 1 : -1;
        const auto lower = (int) std::floor(p), upper = (int) std::ceil(p);
        // near is the neighbour the read is leaving and far the one it is heading for: at p = 7.25
        // they are 7 and 8 forward, 8 and 7 backward. On a whole position they are the same
        // sample.
        const int near = forward ? lower : upper, far = forward ? upper : lower;
        const bool downsampling = speed > downsamplingThreshold;
        // Where either neighbour lies outside the source nothing is added to the output, but the
        // position moves on, so a read may start before the source and run into it.
        const bool inside = near >= 0 && far >= 0 && near < length && far < length;

        float w;
        if (downsampling)
        {
            // The walk leaves the pair on (far - step, far): weigh from the first of them, so that a whole
            // position reads exactly its own filtered sample.
            k = walkTo(*source, k, far, forward, channels);
            // At p = 7.25 this gives 0.25 forward (from 7 towards 8) and 0.75 backward (from 8
            // towards 7).
            w = 1.0f - (float) std::abs((double) far - p);
        }
        else
        {
            // Keeps the walk index just past the pair, so that if the speed rises above the
            // threshold within this block, the walk resumes here and not at the block's start.
            k = far + step;
            if (inside)
                for (int c = 0; c < channels; ++c)
                {
                    previous[c] = source->getSample(c, near);
                    current[c] = source->getSample(c, far);
                }
            w = forward ? (float) (p - std::trunc(p)) : 1.0f - (float) (p - std::trunc(p));
        }
        weight = w;

        if (inside)
        {
            for (int c = 0; c < channels; ++c)
            {
                float y = exactLerp(previous[c], current[c], w);
                if (std::abs(y) > blowUpLimit)
                    y = 0.0f;

                if (! downsampling && antiAlias)
                {
                    y = antiAliasFilters[c].process(y);
                    previous[c] = current[c];
                    current[c] = y;
                    // The negated comparison is also true for NaN, which a plain "greater than"
                    // would miss. The reset stops the recursive state from carrying such a value
                    // into later samples.
                    if (! (std::abs(y) <= blowUpLimit))
                        resetFilters();
                }
                out[c][n] += y;
            }
        }

        p += (double) v;
        lastSpeed = v;
    }

    // Walk the filter up to the sample before the next call's first read, so that block edges are seamless.
    if (speed > downsamplingThreshold && lastSpeed != 0.0f)
    {
        // Backward, an end at p = 12.4 feeds down to 13 and the next call starts its walk at 12.
        // This holds when that call continues from the returned position in the same direction.
        const bool forward = lastSpeed > 0.0f;
        walkTo(*source, k, forward ? (int) std::ceil(p) - 1 : (int) std::floor(p) + 1, forward, channels);
    }

    // Clears a vanishingly small state left by a decaying tail, as denormal numbers can slow the
    // arithmetic badly.
    for (auto& f : antiAliasFilters)
        juce::dsp::util::snapToZero(f.state);

    return p;
}

void LiveResampler::resampleFromCircularBuffer(const juce::AudioBuffer<float>& source,
                                               juce::AudioBuffer<float>& destination, const float* speeds,
                                               float startPosition, int numSamples)
{
    const int length = source.getNumSamples();
    const int channels = std::min({ 2, destination.getNumChannels(), source.getNumChannels() });
    numSamples = std::min(numSamples, destination.getNumSamples());
    // Cleared before the early return, so markers describe the latest call only; clearQuick keeps
    // the reserved storage.
    jumpMarkers.clearQuick();
    if (speeds == nullptr || numSamples <= 0 || length <= 0)
        return;

    double meanSpeed = 0;
    for (int n = 0; n < numSamples; ++n)
        meanSpeed += (double) std::abs(speeds[n]);
    speed = (float) (meanSpeed / numSamples);

    double p = finiteOrZero(startPosition);
    weight = (float) (p - std::floor(p));

    for (int n = 0; n < numSamples; ++n)
    {
        const float v = finiteOrZero(speeds[n]);
        if (std::abs(v) > 64.0f)
        {
            // The gain is a member, so a fade that starts near the end of one block continues in
            // the next. It also starts at 0, so the first read fades in.
            gain = 0.0f;
            if (jumpMarkers.size() < maxJumpMarkers)
                jumpMarkers.add((float) n);
        }
        else if (gain < 1.0f)
        {
            gain = std::min(1.0f, gain + 0.001f);
        }

        // Only a start position can lie outside the buffer, as later ones are wrapped below; its
        // output sample is then left as the destination held it.
        if (p >= 0.0 && p < length)
        {
            const auto i = (int) p;
            // Reading forward wraps at the end: with length 8 and p = 7.5, i is 7 and j is (8 + 8)
            // % 8 = 0, so the last sample blends into the first.
            const int j = ((v > 0.0f ? (int) (p + 1.0) : (int) (p - 1.0)) + length) % length;
            const float w = v > 0.0f ? weight : 1.0f - weight;
            for (int c = 0; c < channels; ++c)
                destination.setSample(c, n, exactLerp(source.getSample(c, i), source.getSample(c, j), w) * gain);
        }

        p = std::fmod(p + (double) v, (double) length);
        // fmod keeps the sign of its first argument: with length 8, p = 1 and v = -3 it gives -2,
        // which becomes 6.
        if (p < 0.0)
            p += length;
        weight = (float) (p - std::floor(p));
    }
}

void LiveResampler::applyShelvingChain(Filter (&chain)[numStages][2], juce::AudioBuffer<float>& buffer, int startSample)
{
    if (! riaaEnabled || startSample < 0 || buffer.getNumSamples() <= startSample)
        return;

    for (int c = 0; c < std::min(2, buffer.getNumChannels()); ++c)
    {
        float* x = buffer.getWritePointer(c);
        // Each sample passes through all stages in turn, and their states persist between calls,
        // so consecutive blocks filter as one stream.
        for (int n = startSample; n < buffer.getNumSamples(); ++n)
            for (int s = 0; s < numStages; ++s)
                x[n] = chain[s][c].processSample(x[n]) * stageGain;
    }
}

void LiveResampler::apply_RIAA_Recording(juce::AudioBuffer<float>& buffer, int startSample)
{
    applyShelvingChain(lowShelf, buffer, startSample);
}

// The mirror image of the recording chain: bass is raised by about 2.8 and treble cut to about
// 0.35, so at both extremes the two chains together come out close to unity.
void LiveResampler::apply_RIAA_Playback(juce::AudioBuffer<float>& buffer, int startSample)
{
    applyShelvingChain(highShelf, buffer, startSample);
}

//==================================================================================================
// Worker threads

void LiveResampler::filterInPlace(juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < std::min(2, buffer.getNumChannels()); ++c)
    {
        float* x = buffer.getWritePointer(c);
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            x[n] = antiAliasFilters[c].process(x[n]);
        // Checked once per channel, so a stop request can leave the second channel unfiltered;
        // callers must treat the buffer as unfinished.
        if (juce::Thread::currentThreadShouldExit())
            return;
    }
}

bool LiveResampler::prepareWholeBufferConversion(juce::AudioBuffer<float>& source, float ratio)
{
    refreshCoefficients(ratio);
    // Clears what the previous conversion or live read left in the filters, which would otherwise
    // leak into the start of this one.
    resetFilters();
    if (antiAlias && ratio > downsamplingThreshold)
        filterInPlace(source);
    return ! juce::Thread::currentThreadShouldExit();
}

void LiveResampler::resampleBufferNewPlaySpeed(juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    const int inLength = source.getNumSamples(), outLength = destination.getNumSamples();
    if (inLength < 1 || outLength < 1)
        return;

    // Counts intervals, not samples, so that the upper neighbour stays inside the source: 9
    // samples into 4 give ratio 2 and positions 0, 2, 4 and 6.
    const float ratio = (float) (inLength - 1) / (float) outLength;
    if (! prepareWholeBufferConversion(source, ratio))
        return;

    const int channels = std::min({ 2, destination.getNumChannels(), source.getNumChannels() });
    for (int c = channels - 1; c >= 0; --c)
    {
        const float* in = source.getReadPointer(c);
        float* out = destination.getWritePointer(c);
        for (int n = 0; n < outLength; ++n)
        {
            if (juce::Thread::currentThreadShouldExit())
                return;
            // Multiplied afresh from n instead of summed step by step, so rounding errors do not
            // build up over a long buffer.
            const double x = (double) ratio * n;
            const auto hi = (int) std::ceil(x);
            // Guards against a position rounded past the last sample; the rest of the channel then
            // stays as it was.
            if (hi >= inLength)
                break;
            out[n] = exactLerp(in[(int) std::floor(x)], in[hi], (float) (x - std::trunc(x)));
        }
    }

    // When not shortening, the low-pass belongs after the interpolation, so it runs on the output;
    // prepareWholeBufferConversion has covered the other case.
    if (antiAlias && ratio <= downsamplingThreshold)
        filterInPlace(destination);
}

template <typename Interpolator>
void LiveResampler::runInterpolator(juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                    int blockSize, std::atomic<float>* progress)
{
    const int inLength = source.getNumSamples(), outLength = destination.getNumSamples();
    if (inLength < 1 || outLength < 1)
        return;

    const double ratio = (double) inLength / (double) outLength;
    if (! prepareWholeBufferConversion(source, (float) ratio))
        return;

    const int channels = std::min({ 2, destination.getNumChannels(), source.getNumChannels() });
    for (int c = 0; c < channels; ++c)
    {
        // The interpolator keeps sample history and a fractional position between blocks, so each
        // channel needs a fresh one.
        Interpolator interpolator;
        int consumed = 0;
        for (int start = 0; start < outLength; start += blockSize)
        {
            if (juce::Thread::currentThreadShouldExit())
                return;

            const int count = std::min(blockSize, outLength - start);
            // Returns how many input samples it used, which places the next block's read. With a
            // wrap-around of 0 it feeds silence once the input runs out.
            consumed += interpolator.process(ratio, source.getReadPointer(c) + consumed,
                                             destination.getWritePointer(c) + start, count,
                                             std::max(0, inLength - consumed), 0);
            // The count can run past the input near the end; clamping keeps the next read pointer
            // within the buffer.
            consumed = std::min(consumed, inLength);

            // Covers only the range from 0.6 up: the first channel moves it from 0.6 to 0.8 and
            // the second from 0.8 to 1, so half of the first channel reads 0.7.
            if (progress != nullptr)
                progress->store(0.6f + 0.4f * ((float) consumed / (float) inLength * 0.5f + 0.5f * (float) c));
        }
    }

    if (antiAlias && ratio <= (double) downsamplingThreshold)
        filterInPlace(destination);
}

void LiveResampler::resampleUsingLagrange(juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                          std::atomic<float>* progress)
{
    // The block size sets how often a stop request is noticed and progress is stored, once per
    // 2048 output samples.
    runInterpolator<juce::Interpolators::Lagrange>(source, destination, 2048, progress);
}

void LiveResampler::resampleUsingWindowedSinc(juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    runInterpolator<juce::Interpolators::WindowedSinc>(source, destination, 4096, nullptr);
}
