// The stutter's block processing, grain building and moves (audio thread).
#include "effects/stutter/StutterProcessor.h"

#include "effects/stutter/GrainTiming.h"
#include "framework/util/BlockPieces.h"
#include "framework/util/LockFreeQueue.h"

#include <cmath>

namespace
{
float meanLevel(const juce::AudioBuffer<float>& b, int n)
{
    const int channels = juce::jmin(2, b.getNumChannels());
    if (channels <= 0 || n <= 0)
        return 0.0f;
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c)
        sum += b.getRMSLevel(c, 0, n);
    const float level = sum / (float) channels;
    return std::isfinite(level) ? level : 0.0f;
}

// Copies n samples of a channel into a ring at a position, wrapping; a sample that is not finite is
// recorded as silence, so that one bad host block cannot loop for ever.
void writeWrapped(float* ring, int ringLength, int position, const float* source, int n)
{
    for (int i = 0, k = position; i < n; ++i)
    {
        const float x = source[i];
        ring[k] = std::isfinite(x) ? x : 0.0f;
        if (++k == ringLength)
            k = 0;
    }
}
} // namespace

void StutterProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    forEachPiece(buffer, preparedBlock, [this](juce::AudioBuffer<float>& piece, int) { processChunk(piece); });
}

void StutterProcessor::takeBuffers()
{
    if (pendingBuffers.load(std::memory_order_relaxed) == nullptr)
        return;
    auto* incoming = pendingBuffers.exchange(nullptr, std::memory_order_acq_rel);
    if (incoming == nullptr)
        return;
    // The editor sees the new set before the old one can be freed.
    shownBuffers.store(incoming);
    retire(buffers);
    buffers = incoming;
    const int measure = incoming->measureLength;
    recordLength.store(measure);
    grainLength.store(incoming->grain.getNumSamples());
    writePosition.store(GrainTiming::wrap(writePosition.load(), measure));
    grainStart.store(GrainTiming::wrap(grainStart.load(), measure));
    readPosition = 0.0f;
    grainReadPosition.store(0.0f);
}

float StutterProcessor::lastRate() const noexcept
{
    return ratesInBlock > 0 ? rateArray.getUnchecked(ratesInBlock - 1) : rate.getCurrentValue();
}

void StutterProcessor::processChunk(juce::AudioBuffer<float>& buffer)
{
    const int n = juce::jmin(buffer.getNumSamples(), stutterBuffer.getNumSamples());
    if (n <= 0)
        return;

    takeBuffers();
    const int measure = currentMeasureLength();
    measureLength.store(measure);
    const bool wasReady = buffersReady;
    buffersReady = buffers != nullptr && buffers->measureLength == measure;
    if (! buffersReady)
    {
        requestedLength.store(measure);
        // The measure changed under a playing loop: it fades out while the new buffers are built.
        if (wasReady && wasTriggered && buffers != nullptr)
            fader.addFade((double) readPosition, buffers->grain, 1.0f, lastRate());
        wasTriggered = false;
    }

    const float r = GrainTiming::rateOf(*getMidiParam(grainFreqIndex));
    if (std::abs(r - rate.getTargetValue()) > std::numeric_limits<float>::epsilon() * r)
        rate.setTargetValue(r);
    rateTarget.store(rate.getTargetValue());

    if (buffersReady)
    {
        applyPostedChanges();
        if (wantedGrainLength(r) != buffers->grain.getNumSamples() || rebuildPending.load())
            rebuildGrain(true);
    }

    const float inputLevel = meanLevel(buffer, n);
    if (buffersReady)
    {
        record(buffer, n, measure);
        hold(n, measure);
    }

    thruNode.processAudio(buffer);

    juce::AudioBuffer<float> out(stutterBuffer.getArrayOfWritePointers(), 2, n);
    out.clear();
    if (buffersReady)
    {
        const bool triggered = isTriggered();
        if (wasTriggered && ! triggered)
            fader.addFade((double) readPosition, buffers->grain, 1.0f, lastRate()); // switched off: it fades out
        if (! wasTriggered && triggered)
        {
            // Switched on: the loop enters at the grain's faded start, not where it was left.
            readPosition = 0.0f;
            grainReadPosition.store(0.0f);
        }
        wasTriggered = triggered;
        if (triggered)
            loop(out, n);
    }
    fader.processFades(out);
    if (dynamicsEnabled.load())
        applyDynamics(out, inputLevel, n);
    gateGain.skip(n); // the gate's gain follows its target; what it will scale is the editor's to settle
    gateTarget.store(gateGain.getTargetValue(), std::memory_order_relaxed);

    stutterNode.processAudio(out);
    for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
    {
        if (buffer.hasBeenCleared())
            buffer.copyFrom(c, 0, out, c, 0, n);
        else
            buffer.addFrom(c, 0, out, c, 0, n);
    }
}

void StutterProcessor::applyPostedChanges()
{
    const int start = pendingStart.exchange(noPendingStart);
    if (start != noPendingStart)
        startGrain(start);
    if (pendingReadReset.exchange(false))
    {
        readPosition = 0.0f;
        grainReadPosition.store(0.0f);
    }
    if (pendingGateRelease.exchange(false) && gateGain.getTargetValue() != 1.0f)
        gateGain.setTargetValue(1.0f);
}

void StutterProcessor::record(const juce::AudioBuffer<float>& buffer, int n, int measure)
{
    auto& ring = buffers->record;
    const auto phase = GrainTiming::phaseInMeasure(getSharedPlayHead().getPosition());
    const int p = GrainTiming::placeInMeasure(phase, measure, writePosition.load());
    const int channels = juce::jmin(2, buffer.getNumChannels());
    for (int c = 0; c < 2; ++c)
    {
        if (c < channels)
            writeWrapped(ring.getWritePointer(c), measure, p, buffer.getReadPointer(c), n);
        else
            writeWrapped(ring.getWritePointer(c), measure, p, buffer.getReadPointer(0), n);
    }
    writePosition.store(GrainTiming::wrap((std::int64_t) p + n, measure));
}

void StutterProcessor::hold(int n, int measure)
{
    const int h = measure / 2;
    const int wp = writePosition.load();
    if (measure <= 1 || h <= 0 || wp % h >= n)
        return;
    const int from = wp < n ? h : 0;
    for (int c = 0; c < 2; ++c)
        buffers->held.copyFrom(c, from, buffers->record, c, from, h);
}

void StutterProcessor::loop(juce::AudioBuffer<float>& out, int n)
{
    auto& grain = buffers->grain;
    if (grain.getNumSamples() <= 0)
        return;

    float* rates = rateArray.getRawDataPointer();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        rates[i] = rate.getNextValue();
        sum += (double) rates[i];
    }
    ratesInBlock = n;

    const double position = (double) readPosition;
    const double f = position - std::floor(position);
    const int m = juce::jmin((int) std::ceil(f + sum) + 1, gatherRoom);
    loopInput.setSize(2, m, false, false, true);

    // Each time the copy reaches the grain's end the grain has played through: it may move and be cut
    // again, and the copy goes on from the start of the grain then in place.
    int index = juce::jlimit(0, grain.getNumSamples() - 1, (int) std::floor(position));
    double completed = 0.0;
    for (int written = 0; written < m;)
    {
        const int length = grain.getNumSamples();
        const int count = juce::jmin(m - written, length - index);
        for (int c = 0; c < 2; ++c)
            loopInput.copyFrom(c, written, grain, c, index, count);
        written += count;
        index += count;
        if (index >= length)
        {
            completed += (double) length;
            index = 0;
            triggerGrainMove();
        }
    }

    resampler.resample_Using_Freq_Array(&loopInput, out, rates, n, f);

    // The read position in the grain now playing; a pass that ended in the interpolation's look-ahead
    // starts the next grain from its beginning.
    const double next = juce::jmax(0.0, position + sum - completed);
    readPosition = (float) std::fmod(next, (double) juce::jmax(1, grain.getNumSamples()));
    grainReadPosition.store(readPosition);
}

void StutterProcessor::applyDynamics(juce::AudioBuffer<float>& out, float inputLevel, int n)
{
    const float outputLevel = meanLevel(out, n);
    float target = dynamicsGain.getTargetValue();
    if (outputLevel > 0.0f)
        target = juce::jlimit(0.125f, 8.0f, inputLevel / outputLevel);
    else if (inputLevel > 0.0f)
        target = 8.0f;
    // Both silent: nothing to match, the gain stays where it was going.
    if (std::isfinite(target))
        dynamicsGain.setTargetValue(target);
    dynamicsTarget.store(dynamicsGain.getTargetValue());

    const float from = dynamicsGain.getCurrentValue();
    dynamicsGain.skip(n);
    const float to = dynamicsGain.getCurrentValue();
    for (int c = 0; c < 2; ++c)
        out.applyGainRamp(c, 0, n, from, to);
}

//==== Grains =========================================================================================
void StutterProcessor::startGrain(int position)
{
    if (! buffersReady)
        return;
    const int measure = buffers->measureLength;
    const double relative = getRelGrainLength();
    if (relative <= (double) (measure / 256))
        return;

    if (position == writePositionStart)
        position = writePosition.load();
    position = GrainTiming::wrap(position, measure);
    const int start = grainStart.load();
    if (position >= start && position <= start + (int) (relative * (double) rate.getTargetValue()))
        return; // the grain already covers it

    const int q = GrainTiming::snapToWindow(position, getWinLength(), measure);
    grainStart.store(q);
    getMidiParam(grainPositionIndex)->updateValue((float) q / (float) measure, false, 0.0);
    rebuildPending.store(true);

    if (gateEnabled.load() && gateGain.getTargetValue() != 0.0f)
        gateGain.setTargetValue(0.0f);
}

void StutterProcessor::rebuildGrain(bool fadeOld)
{
    // While off (or without buffers) a pending rebuild waits, so that switching on plays the grain asked for.
    if (! buffersReady || ! isTriggered())
        return;
    rebuildPending.store(false);

    auto& grain = buffers->grain;
    if (fadeOld && readPosition != 0.0f)
    {
        // Only a grain that was heard fades out: one left standing while the effect was off stays silent.
        if (wasTriggered)
            fader.addFade((double) readPosition, grain, 1.0f, lastRate());
        readPosition = 0.0f;
        grainReadPosition.store(0.0f);
    }

    const int length = wantedGrainLength(rate.getTargetValue());
    if (length <= 0)
        return;
    const float fadeAmount = juce::jlimit(0.0f, 1.0f, getMidiParam(fadeLengthIndex)->getValue());
    const int fade = juce::jmin(length,
                                juce::jmax((int) ((float) length * 0.5f * fadeAmount), (int) (effectRate / 1000.0)));

    const int start = grainStart.load();
    const int wp = writePosition.load();
    // While the recording passes through the grain's span the held copy has the whole span from one pass.
    auto& source = start <= wp && wp <= start + length ? buffers->held : buffers->record;

    grain.setSize(2, length, false, false, true);
    CopyFromCircularBuffer(&grain, &source, start);
    if (fade > 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            grain.applyGainRamp(c, 0, fade, 0.0f, 1.0f);
            grain.applyGainRamp(c, length - fade, fade, 1.0f, 0.0f);
        }
    }
    readPosition = std::fmod(readPosition, (float) length);
    grainLength.store(length);
    rebuilds.fetch_add(1);
}

void StutterProcessor::triggerGrainMove()
{
    const auto& move = *getMidiParam(grainMoveIndex);
    const float amount = move.getParamValue();
    if (amount == 0.0f || ! std::isfinite(amount))
        return;
    if (move.getUnits() == "meas")
    {
        const auto step = (std::int64_t)((double) amount * getRelGrainLength());
        grainStart.store(GrainTiming::wrap((std::int64_t) grainStart.load() + step, buffers->measureLength));
    }
    // Cut at the seam, where both grains are faded to silence: the new one takes over without a tail.
    rebuildGrain(false);
}
