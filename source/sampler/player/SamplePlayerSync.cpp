// Tempo sync: the tempo ratio to the host, the loop's length in bars, the place in the clip that matches the
// host's position, and the guesses of a clip's tempo and loop length. Any thread; the host's position is the
// copy the master keeps in the shared play head.
#include "sampler/player/SamplePlayer.h"

#include <cmath>

namespace
{
constexpr double defaultTempo = 120.0;
constexpr int maxFoldSteps = 20;

double hostTempo(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (position.hasValue())
        if (const auto bpm = position->getBpm(); bpm.hasValue())
            return *bpm;
    return defaultTempo;
}

// A bar in samples at rate: the clamped numerator's beats; 44100 without a rate or a time signature.
double barAt(double rate, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (rate == 0.0 || ! position.hasValue() || ! position->getTimeSignature().hasValue())
        return 44100.0;
    const auto bpm = position->getBpm();
    const double secondsPerBeat = bpm.hasValue() && *bpm > 0.0 ? 60.0 / *bpm : 0.5;
    return rate * secondsPerBeat * juce::jlimit(2, 20, position->getTimeSignature()->numerator);
}
} // namespace

void SamplePlayer::resync()
{
    if (isLoadingOrSaving() || getParamValue(resyncParam) == 1.0f)
        return;

    setOwnParam(resyncParam, 1.0f);
    setOwnParam(freqParam, 1.0f);
    setOwnParam(speedParam, 0.0f);
    setOwnParam(pitchSemisParam, 0.0f);
    if (! hasSamples() || recording.load() || getPlayHead() == nullptr)
        return;

    const bool track = isTrack();
    const bool locked = getParamValue(syncLockParam) != 0.0f;
    const bool loop = getPlayMode() == Loop;
    if (loop && ! track)
    {
        setOwnParam(tempoParam, (float) calculateSyncTempo());
        if (locked)
            syncPosition();
    }
    else if (track)
    {
        const double host = hostTempo(getSharedPlayHead().getPosition());
        setOwnParam(tempoParam, host == 0.0 ? 1.0f : (float) (host / (double) trackTempo));
    }
    else
    {
        setOwnParam(tempoParam, 1.0f);
    }

    if (loop && ! track && locked)
        resetSlipPosToMaster();
}

void SamplePlayer::syncPitch() { setOwnParam(pitchSemisParam, 0.0f); }

double SamplePlayer::calculateSyncTempo()
{
    const auto position = getSharedPlayHead().getPosition();
    const double host = hostTempo(position);
    if (host == 0.0)
        return 1.0;
    const auto mode = getPlayMode();
    if (mode == Track)
        return host / (double) trackTempo;
    if (mode != Loop || ! hasSamples() || recording.load())
        return 1.0;

    const double bar = barAt(internalRate(), position);
    const double measures = getParamValue(measureLengthBaseParam);
    if (bar * measures == 0.0)
        return 1.0;
    double ratio = clipLength() / (bar * measures);
    if (auto* deck = linkedTurntable.load())
        if (const float semitones = deck->getDeckPlaySpeed(); semitones != 0.0f)
            ratio *= std::pow(2.0, (double) semitones / 12.0);
    return ratio;
}

void SamplePlayer::syncPosition()
{
    if (hasSamples() && getParamValue(syncLockParam) != 0.0f && ! isTrack())
        resetSlipPosToMaster();
}

void SamplePlayer::resetSlipPosToMaster()
{
    if (getPlayMode() != Loop)
    {
        syncTarget = 0.0;
        return;
    }
    const auto position = getSharedPlayHead().getPosition();
    const auto signature = position.hasValue() ? position->getTimeSignature()
                                               : juce::Optional<juce::AudioPlayHead::TimeSignature>();
    const double loopQuarters = (signature.hasValue() ? signature->numerator : 0)
                                * (double) getParamValue(measureLengthBaseParam);
    if (loopQuarters == 0.0)
    {
        syncTarget = 0.0;
        return;
    }
    // A position before the song's start counts from the loop's end backwards.
    const double ppq = position->getPpqPosition().orFallback(0.0);
    double into = std::fmod(ppq, loopQuarters);
    if (into < 0.0)
        into += loopQuarters;
    // A place a rounding error short of a whole sample is that sample, not the one before.
    syncTarget = (double) (int) (into / loopQuarters * clipLength() + 1.0e-6);
}

void SamplePlayer::checkSyncing()
{
    if (getParamValue(syncPositionParam) != 0.0f && syncTarget.load() != playPosition.load())
        setOwnParam(resyncParam, 0.0f);
}

float SamplePlayer::getBPM() const
{
    if (isTrack())
        return 0.0f;
    const double length = clipLength();
    const float rate = internalRate();
    if (length <= 0.0 || rate < 1.0f)
        return (float) defaultTempo;
    const double seconds = length / (double) (int) rate;
    if (! std::isfinite(seconds) || seconds <= 0.0)
        return (float) defaultTempo;

    // Folded by octaves into 80..200, as though the clip held a whole number of 4-beat bars.
    double bpm = 240.0 / seconds;
    for (int step = 0; step < maxFoldSteps && (bpm < 80.0 || bpm > 200.0); ++step)
        bpm = bpm < 80.0 ? bpm * 2.0 : bpm / 2.0;
    return bpm >= 80.0 && bpm <= 200.0 ? (float) bpm : (float) defaultTempo;
}

void SamplePlayer::adjustFreqToGetTo(int target)
{
    const double rate = getSampleRate();
    if (getSharedData().getInternalBlockSize() == 0 || rate <= 0.0)
        return;
    // The rate that reaches the target in a tenth of a second; a target too far for that is jumped to.
    const double r = ((double) target - playPosition.load()) / (rate * 0.1);
    if (std::abs(r) <= 32.0)
    {
        setOwnParam(freqParam, (float) juce::jlimit(-16.0, 16.0, r));
        return;
    }
    setOwnParam(freqParam, (float) juce::jlimit(-4.0, 4.0, r));
    play(target, 1.0f, false);
}

double SamplePlayer::playerMeasureLength() const
{
    return barAt(const_cast<SamplePlayer*>(this)->getSampleRate(),
                 const_cast<SamplePlayer*>(this)->getSharedPlayHead().getPosition());
}

void SamplePlayer::calculateLoopRepeats()
{
    if (! hasSamples())
        return;
    const double bar = playerMeasureLength();
    int count = 1, kept = 1;
    double length = clipLength();
    // Halves the clip while it is still well over a bar: 4 bars give 4, 3 give 2, 1.5 give 1.
    for (int step = 0; bar != 0.0 && step < maxFoldSteps; ++step)
    {
        kept = count;
        if (length <= bar)
            break;
        const double ratio = length / bar;
        length /= 2.0;
        count *= 2;
        if (ratio < 1.7)
            break;
    }
    if (getPlayHead() != nullptr)
        setOwnParam(measureLengthBaseParam, (float) std::max(kept, 1));
    if (getParamValue(syncLockParam) != 0.0f && ! isLoadingOrSaving())
        resync();
}

void SamplePlayer::setSyncedLength(float measures)
{
    if (measures == 0.0f || getPlayHead() == nullptr)
        return;
    setOwnParam(measureLengthBaseParam, measures);
    if (getParamValue(syncLockParam) != 0.0f && ! isLoadingOrSaving())
        resync();
}

void SamplePlayer::setToLikelyLoopLength(double length)
{
    if (length == 0.0)
    {
        if (! hasSamples())
            return;
        length = clipLength();
    }
    const int rate = (int) getSampleRate();
    if (rate == 0)
        return;
    const double seconds = length / rate;
    if (! std::isfinite(seconds) || seconds <= 0.0)
        return;

    // The power of two of bars that brings the clip's tempo into 80..180.
    double bpm = 240.0 / seconds, count = 1.0;
    int steps = 0;
    for (; bpm < 80.0 && steps < maxFoldSteps; ++steps)
    {
        bpm *= 2.0;
        count *= 2.0;
    }
    for (; bpm > 180.0 && steps < maxFoldSteps; ++steps)
    {
        bpm /= 2.0;
        count /= 2.0;
    }
    const double measures = count == 0.0 ? 0.0 : std::pow(2.0, std::round(std::log2(std::abs(count))));
    setOwnParam(measureLengthBaseParam, (float) measures);
    setLoopPoint(0, 0.0f);
    setLoopPoint(1, 1.0f);
}

double SamplePlayer::getCurrentPlayLength() const
{
    if (getPlayHead() == nullptr)
        return getParamValue(measureLengthBaseParam);
    const double bar = playerMeasureLength();
    const double tempo = getParamValue(tempoParam);
    return bar * tempo != 0.0 ? clipLength() / bar / tempo : 0.0;
}

double SamplePlayer::calculateEntryMeterPerc() const
{
    const double x = (double) getParamValue(measureLengthBaseParam) * (double) loopPoints[0]->getParamValue();
    return x - std::floor(x);
}
