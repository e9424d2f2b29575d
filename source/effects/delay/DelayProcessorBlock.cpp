// The delay's preparation and its block (audio thread).
#include "effects/delay/DelayProcessor.h"

#include <cmath>

namespace
{
constexpr float silentGain = 0.00001f;

// The remainder of a floored division: every index lands in 0 .. size - 1, whatever the sign.
juce::int64 wrap(juce::int64 position, juce::int64 size) noexcept
{
    const auto r = position % size;
    return r < 0 ? r + size : r;
}

float dbToGain(float db) noexcept { return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; }

// Copies n samples of the line from start, wrapping, into dest (from destStart) with a ramp from g0 to g1;
// add sums them in instead.
void readLine(const juce::AudioBuffer<float>& line, juce::int64 start, juce::AudioBuffer<float>& dest, int n, float g0,
              float g1, bool add)
{
    const auto size = (juce::int64) line.getNumSamples();
    const int channels = juce::jmin(line.getNumChannels(), dest.getNumChannels());
    const int first = (int) juce::jmin((juce::int64) n, size - start);
    const float slope = n > 0 ? (g1 - g0) / (float) n : 0.0f;
    const float gMid = g0 + slope * (float) first;
    for (int ch = 0; ch < channels; ++ch)
    {
        if (add)
        {
            dest.addFromWithRamp(ch, 0, line.getReadPointer(ch, (int) start), first, g0, gMid);
            if (first < n)
                dest.addFromWithRamp(ch, first, line.getReadPointer(ch, 0), n - first, gMid, g1);
        }
        else
        {
            dest.copyFromWithRamp(ch, 0, line.getReadPointer(ch, (int) start), first, g0, gMid);
            if (first < n)
                dest.copyFromWithRamp(ch, first, line.getReadPointer(ch, 0), n - first, gMid, g1);
        }
    }
}
} // namespace

double DelayProcessor::toMilliseconds(double value, const juce::String& units, double bpm, int beatsPerMeasure)
{
    double ms = value;
    if (units == "meas")
        ms = beatsPerMeasure > 0 ? value * ((double) beatsPerMeasure * 60.0 / bpm) * 1000.0
                                 : value * (240.0 / bpm) * 1000.0;
    else if (units == "Hz")
        ms = value > 0.0 ? 1000.0 / value : 0.0; // no rate at all: the shortest delay, one block
    else if (units == "sec")
        ms = value * 1000.0;
    return std::isfinite(ms) && ms > 0.0 ? ms : 0.0;
}

//==== Preparation ====================================================================================
void DelayProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    const int lineLength = juce::jmax(block + 1, (int) std::floor(lineSeconds * sampleRate));
    for (auto* line : taps)
    {
        if (line->delayBuffer.getNumSamples() != lineLength || line->delayBuffer.getNumChannels() != 2)
            line->delayBuffer.setSize(2, lineLength);
        line->delayBuffer.clear();
        line->workBuffer.setSize(2, block);
        line->workBuffer.clear();
        line->writePosition = 0;
        line->filter.setLoadDefaultPreset(false);
        line->filter.InternalPlugin::prepareToPlay(sampleRate, block);
    }
    tapMidi.ensureSize(4096);
    linesHoldAudio = false;
    haveLastBlockTime = false;
}

//==== One block ======================================================================================
void DelayProcessor::recalculateDelayTimes()
{
    const double sr = (double) getSharedData().getInternalSampleRate();
    auto& head = getSharedPlayHead();
    const auto position = head.getPosition();
    const auto hostBpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();
    const double bpm = hostBpm.hasValue() && std::isfinite(*hostBpm) && *hostBpm > 0.0 ? *hostBpm : 120.0;
    const int beats = head.getBeatsPerMeasure();

    // The units are compared where the value object keeps them: no string is copied on this thread.
    const auto ms = [&](MidiParam& p) {
        const auto* pvo = p.getParam();
        return pvo != nullptr ? toMilliseconds((double) p.getParamValue(), pvo->getUnits(), bpm, beats) : 0.0;
    };
    for (int t = 0; t < numTaps; ++t)
    {
        auto& line = getTap(t);
        line.delayTime = ms(*getMidiParam(tapParam(t, timeOffset))) * sr / 1000.0;
        line.offset = ms(*getMidiParam(tapParam(t, offsetOffset))) * sr * 0.001;
    }
}

void DelayProcessor::applyGapRule()
{
    // Offline renders may pause as long as they like between blocks: only a real-time stream has gaps.
    if (isNonRealtime())
        return;
    const double now = clock ? clock() : juce::Time::getMillisecondCounterHiRes();
    if (haveLastBlockTime && now - lastBlockMs > gapClearMs && linesHoldAudio)
    {
        for (auto* line : taps)
            line->delayBuffer.clear();
        linesHoldAudio = false;
    }
    lastBlockMs = now;
    haveLastBlockTime = true;
}

void DelayProcessor::copyMidiForTap(const juce::MidiBuffer& midi)
{
    // Into storage reserved at preparation: events that would not fit are left out.
    constexpr int reserved = 4096;
    tapMidi.clear();
    for (const auto m : midi)
    {
        const int bytes = (int) (sizeof(juce::int32) + sizeof(juce::uint16)) + m.numBytes;
        if (tapMidi.data.size() + bytes > reserved)
            break;
        tapMidi.addEvent(m.data, m.numBytes, m.samplePosition);
    }
}

void DelayProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int total = buffer.getNumSamples();
    if (total == 0 || taps.isEmpty() || getTap(0).delayBuffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return;

    applyGapRule();

    // The work buffers hold one prepared block: a longer direct call runs in pieces of that size.
    const int chunk = getTap(0).workBuffer.getNumSamples();
    for (int start = 0; start < total; start += chunk)
        processChunk(buffer, start, juce::jmin(chunk, total - start), midi);
}

void DelayProcessor::processChunk(juce::AudioBuffer<float>& buffer, int start, int n, const juce::MidiBuffer& midi)
{
    recalculateDelayTimes();

    // The block enters both lines (a mono block only their first channel).
    const bool inputClear = buffer.hasBeenCleared();
    for (auto* line : taps)
    {
        auto& d = line->delayBuffer;
        const auto size = (juce::int64) d.getNumSamples();
        const int channels = juce::jmin(buffer.getNumChannels(), d.getNumChannels());
        const int first = (int) juce::jmin((juce::int64) n, size - line->writePosition);
        for (int ch = 0; ch < channels; ++ch)
        {
            d.copyFrom(ch, (int) line->writePosition, buffer, ch, start, first);
            if (first < n)
                d.copyFrom(ch, 0, buffer, ch, start + first, n - first);
        }
    }
    linesHoldAudio = linesHoldAudio || ! inputClear;

    const float dry = dbToGain(getMidiParam(dryIndex)->getParamValue());
    if (! inputClear)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp(ch, start, n, previousDryGain, dry);
    previousDryGain = dry;

    const float wet = dbToGain(getMidiParam(wetIndex)->getParamValue());
    for (int t = 0; t < numTaps; ++t)
        processTap(getTap(t), t, buffer, start, n, wet, midi);
}

void DelayProcessor::processTap(DelayLine& line, int tap, juce::AudioBuffer<float>& out, int start, int n, float wet,
                                const juce::MidiBuffer& midi)
{
    const float g = wet * dbToGain(getMidiParam(tapParam(tap, gainOffset))->getParamValue());
    if (g < silentGain)
        return; // frozen: the line keeps its content and its place until the level rises again

    const float p = juce::jlimit(0.0f, 1.0f, getMidiParam(tapParam(tap, panOffset))->getParamValueProp());
    const float leftPan = dbToGain(-3.0f * std::pow(2.0f * p, 3.0f));
    const float rightPan = dbToGain(-3.0f * std::pow(2.0f - 2.0f * p, 3.0f));

    const auto size = (juce::int64) line.delayBuffer.getNumSamples();
    // The read never reaches the block just written, nor wraps onto it from behind: delay and offset
    // together stay within size - n, even for a measure longer than the line.
    const double maxDelay = (double) (size - n);
    double d = line.delayTime < (double) n ? (double) n : juce::jmin(line.delayTime, maxDelay);
    line.delayTime = d;
    const double o = juce::jlimit(0.0, maxDelay - d, line.offset);
    line.offset = o;

    const auto w0 = line.writePosition;
    // Truncated after adding whole lines, so that a fractional delay rounds towards the longer one.
    const double lines = 2.0 * (double) size;
    const auto r = wrap((juce::int64)((double) w0 - d - o + lines), size);
    line.writePosition = wrap(w0 + n, size);

    juce::AudioBuffer<float> work(line.workBuffer.getArrayOfWritePointers(), 2, n);
    const bool timeChanged = d != line.previousDelayTime;
    readLine(line.delayBuffer, r, work, n, timeChanged ? 0.0f : 1.0f, 1.0f, false);
    if (timeChanged)
    {
        // Where the old time would have read now, faded out over the block as the new one fades in.
        const double previous = juce::jlimit((double) n, maxDelay, line.previousDelayTime);
        const auto r0 = wrap((juce::int64)((double) w0 - previous - o + lines), size);
        readLine(line.delayBuffer, r0, work, n, 1.0f, 0.0f, true);
        line.previousDelayTime = d;
    }

    line.addFeedback(getMidiParam(tapParam(tap, feedbackOffset))->getParamValue() / 100.0f, n);

    if (line.filter.getEnabledParam().getParamValue() != 0.0f)
    {
        copyMidiForTap(midi);
        line.filter.InternalPlugin::processBlock(work, tapMidi);
    }

    const float leftTarget = g * wet * leftPan, rightTarget = g * wet * rightPan;
    out.addFromWithRamp(0, start, work.getReadPointer(0), n, (float) line.previousLeftGain, leftTarget);
    out.addFromWithRamp(0, start, work.getReadPointer(1), n, (float) line.previousLeftGain, leftTarget);
    if (out.getNumChannels() > 1)
    {
        out.addFromWithRamp(1, start, work.getReadPointer(0), n, (float) line.previousRightGain, rightTarget);
        out.addFromWithRamp(1, start, work.getReadPointer(1), n, (float) line.previousRightGain, rightTarget);
    }
    line.previousLeftGain = leftTarget;
    line.previousRightGain = rightTarget;
}

void DelayProcessor::DelayLine::addFeedback(float gain, int n)
{
    const auto size = (juce::int64) delayBuffer.getNumSamples();
    const auto w0 = wrap(writePosition - n, size);
    const auto at = wrap((juce::int64)((double) w0 - offset + (double) size), size);
    const int first = (int) juce::jmin((juce::int64) n, size - at);
    const float slope = (gain - previousFeedbackGain) / (float) n;
    const float gMid = previousFeedbackGain + slope * (float) first;
    for (int ch = 0; ch < juce::jmin(delayBuffer.getNumChannels(), workBuffer.getNumChannels()); ++ch)
    {
        delayBuffer.addFromWithRamp(ch, (int) at, workBuffer.getReadPointer(ch), first, previousFeedbackGain, gMid);
        if (first < n)
            delayBuffer.addFromWithRamp(ch, 0, workBuffer.getReadPointer(ch, first), n - first, gMid, gain);
    }
    previousFeedbackGain = gain;
}
