/*
 * Turns a host's transport, or a count of processed samples, into a stored position that the beat
 * and bar queries are worked out from. Each block goes through either updateFromDAW, which copies
 * what the host supplies, or moveMarkers, which advances the stored position by the block's
 * length. Both write value fields and a shared set of mark bits saying which fields currently hold
 * something to report. getPosition leaves out unmarked fields, and the beat, measure and crossing
 * methods derive their answers on demand from the position, the previous position and the time
 * signature.
 */
#include "framework/playhead/CustomPlayHead.h"

#include <cmath>
#include <limits>

namespace
{
// Truncates toward zero like a cast, but a position far outside the int range (or NaN) cannot
// make the conversion undefined.
int truncateToInt(double value) noexcept
{
    // The negated test also catches NaN, for which every comparison is false; a plain "value <=
    // min" would let NaN through to the cast.
    if (! (value > (double) std::numeric_limits<int>::min()))
        return std::isnan(value) ? 0 : std::numeric_limits<int>::min();

    if (value >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    return (int) value;
}

// A host value that is not a finite number counts as not given.
juce::Optional<double> finiteOnly(juce::Optional<double> value) noexcept
{
    if (value.hasValue() && ! std::isfinite(*value))
        return juce::nullopt;

    return value;
}
} // namespace

CustomPlayHead::CustomPlayHead()
{
    // Before the first block the clock already reports 4/4, 30 frames per second, position 0, 120
    // bpm and playing. Seconds and samples stay unreported until an update supplies them.
    marks = timeSignatureMark | frameRateMark | lastBarStartMark | ppqMark | tempoMark | playingFlag;
}

CustomPlayHead::~CustomPlayHead() = default;

//==============================================================================
int64_t CustomPlayHead::packTimeSignature(TimeSignature signature) noexcept
{
    // The numerator takes the high 32 bits and the denominator the low ones, so one atomic store
    // changes both together. Going through uint32_t stops a negative denominator from
    // sign-extending over the numerator.
    return (int64_t) (((uint64_t) (uint32_t) signature.numerator << 32) | (uint32_t) signature.denominator);
}

juce::AudioPlayHead::TimeSignature CustomPlayHead::unpackTimeSignature(int64_t packed) noexcept
{
    TimeSignature signature;
    signature.numerator = (int) (uint32_t) ((uint64_t) packed >> 32);
    signature.denominator = (int) (uint32_t) (uint64_t) packed;
    return signature;
}

int CustomPlayHead::packFrameRate(FrameRate rate) noexcept
{
    // Base rate in the low 16 bits, drop in bit 16, pull-down in bit 17: 30 with drop packs to 30
    // + 65536 = 65566. unpackFrameRate must use the same layout.
    return (rate.getBaseRate() & 0xffff) | (rate.isDrop() ? 1 << 16 : 0) | (rate.isPullDown() ? 1 << 17 : 0);
}

juce::AudioPlayHead::FrameRate CustomPlayHead::unpackFrameRate(int packed) noexcept
{
    return FrameRate()
        .withBaseRate(packed & 0xffff)
        .withDrop((packed & (1 << 16)) != 0)
        .withPullDown((packed & (1 << 17)) != 0);
}

// Takes one mark or several combined. The atomic or/and keeps a bit set by the message thread from
// being lost when the audio thread changes other bits at the same moment.
void CustomPlayHead::setMark(uint32_t mark, bool on) noexcept
{
    if (on)
        marks.fetch_or(mark, std::memory_order_relaxed);
    else
        marks.fetch_and(~mark, std::memory_order_relaxed);
}

double CustomPlayHead::ppqOrZero() const noexcept { return has(ppqMark) ? ppq.load(std::memory_order_relaxed) : 0.0; }

int CustomPlayHead::numerator() const noexcept
{
    return unpackTimeSignature(timeSignature.load(std::memory_order_relaxed)).numerator;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> CustomPlayHead::getPosition() const
{
    constexpr auto relaxed = std::memory_order_relaxed;
    PositionInfo info;

    auto when = [this](uint32_t mark, auto value) -> juce::Optional<decltype(value)> {
        if (has(mark))
            return value;

        return juce::nullopt;
    };

    info.setTimeSignature(when(timeSignatureMark, unpackTimeSignature(timeSignature.load(relaxed))));
    info.setLoopPoints(when(loopPointsMark, LoopPoints { loopStart.load(relaxed), loopEnd.load(relaxed) }));
    info.setFrameRate(when(frameRateMark, unpackFrameRate(frameRate.load(relaxed))));
    info.setTimeInSeconds(when(timeInSecondsMark, timeInSeconds.load(relaxed)));
    info.setPpqPositionOfLastBarStart(when(lastBarStartMark, lastBarStart.load(relaxed)));
    info.setPpqPosition(when(ppqMark, ppq.load(relaxed)));
    info.setEditOriginTime(when(editOriginMark, editOrigin.load(relaxed)));
    info.setBpm(when(tempoMark, bpm.load(relaxed)));
    info.setTimeInSamples(when(timeInSamplesMark, timeInSamples.load(relaxed)));
    info.setBarCount(when(barCountMark, barCount.load(relaxed)));
    info.setHostTimeNs(when(hostTimeMark, hostTime.load(relaxed)));
    info.setIsPlaying(has(playingFlag));
    info.setIsRecording(has(recordingFlag));
    info.setIsLooping(has(loopingFlag));
    return info;
}

//==============================================================================
void CustomPlayHead::updateFromDAW(juce::AudioPlayHead* host)
{
    if (host == nullptr)
        return;

    const auto position = host->getPosition();

    if (! position.hasValue())
        return;

    constexpr auto relaxed = std::memory_order_relaxed;

    // A host that omits the signature leaves the stored one and its mark as they were.
    if (const auto signature = position->getTimeSignature())
    {
        timeSignature.store(packTimeSignature(*signature), relaxed);
        setMark(timeSignatureMark, true);
    }

    if (const auto hostBpm = finiteOnly(position->getBpm()))
        bpm.store(*hostBpm, relaxed);
    else if (! has(tempoMark))
        bpm.store(120.0, relaxed);

    // Without a finite host position the previous one is reused, so after an earlier host update
    // the clock holds still rather than jumping to 0.
    const auto hostPpq = finiteOnly(position->getPpqPosition()).orFallback(previousPpq.load(relaxed));
    ppq.store(hostPpq, relaxed);
    previousPpq.store(hostPpq, relaxed);

    lastBarStart.store(finiteOnly(position->getPpqPositionOfLastBarStart()).orFallback(0.0), relaxed);

    const auto hostFrameRate = position->getFrameRate();
    if (hostFrameRate.hasValue())
        frameRate.store(packFrameRate(*hostFrameRate), relaxed);
    // Unlike the tempo, this mark follows the current block: when the host stops giving a frame
    // rate, the old number stays stored but is no longer reported. Seconds and samples work the
    // same way.
    setMark(frameRateMark, hostFrameRate.hasValue());

    const auto hostSeconds = finiteOnly(position->getTimeInSeconds());
    if (hostSeconds.hasValue())
        timeInSeconds.store(*hostSeconds, relaxed);
    setMark(timeInSecondsMark, hostSeconds.hasValue());

    const auto hostSamples = position->getTimeInSamples();
    if (hostSamples.hasValue())
        timeInSamples.store(*hostSamples, relaxed);
    setMark(timeInSamplesMark, hostSamples.hasValue());

    setMark(playingFlag, position->getIsPlaying());
    setMark(recordingFlag, position->getIsRecording());
    setMark(loopingFlag, position->getIsLooping());
    // These three have a value after the fallbacks above, whatever the host left out.
    setMark(tempoMark | ppqMark | lastBarStartMark, true);
}

void CustomPlayHead::moveMarkers(int numSamples, float sampleRate)
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // Counted in whole samples: a running float sum would start losing samples after 2^24 of them.
    const auto samples = (has(timeInSamplesMark) ? timeInSamples.load(relaxed) : 0) + numSamples;
    timeInSamples.store(samples, relaxed);

    const auto startPpq = ppqOrZero();
    // Keeps the block's start, so that the crossing tests can compare its two ends.
    previousPpq.store(startPpq, relaxed);
    runningSampleCount.store(runningSampleCount.load(relaxed) + numSamples, relaxed);

    // Beats per minute divided by 60; the fallback of 2 equals 120 bpm. At 120 bpm and 48000 Hz,
    // 512 samples advance the clock by 512 / 48000 * 2, about 0.0213 quarter notes.
    const auto beatsPerSecond = has(tempoMark) ? (float) bpm.load(relaxed) * 0.016666668f : 2.0f;

    // Without a usable rate the clock cannot advance; it must never store an infinite position.
    const auto advance = sampleRate > 0.0f ? (1.0f / sampleRate) * beatsPerSecond * (float) numSamples : 0.0f;
    const auto newPpq = startPpq + (double) advance;
    ppq.store(newPpq, relaxed);
    setMark(ppqMark | timeInSamplesMark | playingFlag, true);

    const auto barLength = has(timeSignatureMark) ? numerator() : 0;

    // The comparison is strict: in 4/4 with the bar starting at 0, position 4.0 stays in the old
    // bar, while 4.01 starts a new one at 4, the fraction being cut off.
    if ((float) barLength < (float) (newPpq - lastBarStart.load(relaxed)))
    {
        lastBarStart.store((double) truncateToInt(newPpq), relaxed);
        setMark(lastBarStartMark, true);
    }

    if (sampleRate > 0.0f)
    {
        // Derived from the total sample count rather than summed per block, so rounding errors do
        // not build up.
        timeInSeconds.store((double) ((float) samples / sampleRate), relaxed);
        setMark(timeInSecondsMark, true);
    }
}

void CustomPlayHead::setBpm(float newBpm)
{
    bpm.store((double) newBpm, std::memory_order_relaxed);
    setMark(tempoMark, true);
}

void CustomPlayHead::setTimeSignature(TimeSignature signature)
{
    timeSignature.store(packTimeSignature(signature), std::memory_order_relaxed);
    setMark(timeSignatureMark, true);
}

//==============================================================================
int CustomPlayHead::getBeatsPerMeasure() const { return has(timeSignatureMark) ? numerator() : 4; }

int CustomPlayHead::getCurrentBeat() const
{
    const auto beats = numerator();

    // Also guards the remainder below against division by zero. In 3/4, position 7.9 gives 7 % 3 +
    // 1 = beat 2.
    if (! has(timeSignatureMark) || beats == 0)
        return 1;

    return truncateToInt((double) (float) ppqOrZero()) % beats + 1;
}

int CustomPlayHead::getCurrentMeasure() const
{
    const auto beats = numerator();

    if (beats == 0)
        return 0;

    // Counts from 0 and ignores the denominator: with a numerator of 4, position 9.5 gives 2.
    return truncateToInt(ppqOrZero() / (double) beats);
}

// Wraps every four quarter notes whatever the time signature: position 5.75 gives 11 % 8 = 3.
int CustomPlayHead::getCurrentEigth() const { return has(ppqMark) ? truncateToInt(2.0 * ppqOrZero()) % 8 : 0; }

int CustomPlayHead::getCurrentSixteenth() const { return has(ppqMark) ? truncateToInt(4.0 * ppqOrZero()) % 16 : 0; }

double CustomPlayHead::getMeterPercentage() const
{
    const auto quarters = (float) ppqOrZero() / 4.0f;
    // Floor, unlike truncation, keeps positions before zero in range: -1 gives -0.25 - (-1) =
    // 0.75.
    return (double) (quarters - std::floor(quarters));
}

bool CustomPlayHead::isCrossingEigthNote() const
{
    // Compares eighth-note indices, so moving from 0.49 to 0.51 (0 to 1) counts as a crossing.
    // Asking resets nothing; the answer holds until the positions are next updated.
    return truncateToInt(2.0 * ppqOrZero()) != truncateToInt(2.0 * previousPpq.load(std::memory_order_relaxed));
}

bool CustomPlayHead::isCrossingSixteenthNote() const
{
    return truncateToInt(4.0 * ppqOrZero()) != truncateToInt(4.0 * previousPpq.load(std::memory_order_relaxed));
}
