// The sample player's block: preparation, the rate path and the renderer that takes the play points at
// their offsets and crossfades every jump. Everything below prepareToPlay_internal runs on the audio thread
// and allocates nothing.
#include "sampler/player/SamplePlayer.h"

#include <array>
#include <cmath>

// A position read as a loop stays inside the clip.
double SamplePlayer::inClip(double position, int length) const noexcept
{
    if (! readLooping || length <= 0)
        return position;
    return position - (double) length * std::floor(position / (double) length);
}

//==== Preparation ====================================================================================
void SamplePlayer::prepareToPlay_internal(double sampleRate, int maxBlock)
{
    const int fadeLength = (int) (sampleRate / 50.0);
    rateSmoother.reset((int) std::floor(sampleRate * 0.05));
    envelope->setSampleRate((int) sampleRate);
    outputBuffer.setSize(2, maxBlock);
    outputBuffer.clear();

    // Room for ten blocks of speeds, and for the jump tail, which is one fade long whatever the block.
    speedPath.reserve((size_t) (10 * maxBlock));
    speedPath.assign((size_t) maxBlock, 0.0f);
    speedPathSlice.reserve((size_t) std::max(4 * maxBlock, fadeLength));
    speedPathSlice.assign((size_t) maxBlock, 0.0f);

    skipFader.setFadeLength(fadeLength);
    jumpTails.prepare(fadeLength);
    const int tailLength = (int) (2.0 * sampleRate / 50.0);
    if (fadeBuffer.getNumSamples() != tailLength || fadeBuffer.getNumChannels() != 2)
        fadeBuffer.setSize(2, tailLength);

    // A clip follows the rate it plays at. It is read again from its file without resetting the cues and
    // the loop, which a new file would.
    const auto file = clip->getFile();
    const bool reload = file.existsAsFile() && clip->getSampleRate() != (float) sampleRate;
    clip->setSampleRate((float) sampleRate);
    if (reload)
    {
        clip->clear();
        clip->loadFileToClip(file, false);
    }
}

//==== The block ======================================================================================
void SamplePlayer::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioThread = juce::Thread::getCurrentThreadId();
    const juce::ScopedValueSetter<bool> inBlock(insideBlock, true);
    const int n = buffer.getNumSamples();

    // The player's output is its rendering, never its input: every early return leaves silence. An
    // overdub's fade-out never reaches a clip that replaces the one it was written into.
    if (clip->isLoading() || clip->isThreadRunning() || isFinishingRecording())
    {
        stackLevel = 0.0f;
        outputBuffer.clear();
        buffer.clear();
        return;
    }

    if (outputBuffer.getNumSamples() != n)
        outputBuffer.setSize(2, n, false, true, true);
    if (n == 0 || getPlayHead() == nullptr)
    {
        buffer.clear();
        return;
    }
    outputBuffer.clear();

    const auto info = getSharedPlayHead().getPosition();
    if (getPlayMode() == Loop && ! (info.hasValue() && info->getIsPlaying()))
    {
        buffer.clear();
        return;
    }

    processInsetLoop(n);
    buildPlayRealTime(n);
    takePendingPoints();
    applyVelocity();

    if (info.hasValue())
        checkRollovers(*info, n);
    buildOutput(buffer);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom(c, 0, outputBuffer, c & 1, 0, n);
}

void SamplePlayer::takePendingPoints()
{
    const juce::SpinLock::ScopedTryLockType tryLock(pendingLock);
    if (! tryLock.isLocked() || pendingPoints.isEmpty())
        return;
    playPoints.appendAll(pendingPoints);
    pendingPoints.clear();
}

void SamplePlayer::applyVelocity()
{
    const auto mode = getPlayMode();
    if (! playPoints.isEmpty() && (mode == OneShot || mode == Gated) && ! isTrack())
    {
        float candidate = 0.0f;
        for (const auto& p : playPoints)
        {
            if (p.gain > 0.0f)
                candidate = p.gain;
            else if (p.gain == 0.0f && mode == Gated)
            {
                loopEntered = false;
                envelope->stopPlaying(true);
                candidate = 0.0f;
            }
        }
        if (candidate != 0.0f)
            velocityGain = velocityCurve(candidate);
    }
    getOutputNode().scaleVolumeTarget(velocityGain.load());
}

void SamplePlayer::buildFreqPath(int numSamples)
{
    const float target = getParamValue(freqParam) * std::pow(2.0f, getParamValue(speedParam) / 12.0f);

    auto* deck = linkedTurntable.load();
    if ((deck != nullptr && deck->isDeckScratching()) || scratching.load())
        if (auto* resync = getMidiParam(resyncParam); resync != nullptr && resync->getParamValue() != 0.0f)
            resync->updateValue(0.0f, false, 0.0);

    speedPath.resize((size_t) numSamples, 0.0f);
    if (std::isfinite(target))
        rateSmoother.setTargetValue(target);
    for (auto& s : speedPath)
        s = rateSmoother.getNextValue();
    currentRate.store(rateSmoother.getCurrentValue(), std::memory_order_relaxed);

    if (deck != nullptr)
    {
        int numSpeeds = 0;
        const float* deckSpeeds = deck->getDeckSpeedPath(numSpeeds);
        const int common = deckSpeeds != nullptr ? std::min(numSamples, numSpeeds) : 0;
        for (int i = 0; i < common; ++i)
            speedPath[(size_t) i] *= deckSpeeds[i];
    }
}

double SamplePlayer::renderSegment(const juce::AudioBuffer<float>& source, int start, int end, double pos, bool audible)
{
    if (! audible)
        return pos;
    const int count = end - start;
    speedPathSlice.assign(speedPath.begin() + start, speedPath.begin() + end);
    const int length = source.getNumSamples();
    const double moved = SimpleResampler::resamplePair(
        resamplerLeft, resamplerRight, outputBuffer.getWritePointer(0, start), outputBuffer.getWritePointer(1, start),
        source.getReadPointer(0), source.getReadPointer(1), length, pos, speedPathSlice.data(), count, readLooping);
    return inClip(pos + moved, length);
}

void SamplePlayer::renderFadeTail(const juce::AudioBuffer<float>& source, int segmentStart, double pos, int delay,
                                  bool restarts)
{
    // The old material's continuation at the speed of the jump, faded out by the fader from the jump's offset.
    const int fadeLength = skipFader.getFadeLength();
    if (fadeLength < 1 || fadeLength > fadeBuffer.getNumSamples() || speedPath.empty())
        return;
    const float speed = speedPath[(size_t) std::min((int) speedPath.size() - 1, segmentStart)];

    // A tail the readers would read bare is the clip itself, faded: the fader reads it from the clip as the
    // block goes, with the readers' arithmetic, and nothing is rendered for it. A tail at rest (|speed| below
    // 0.001), which the fader drops, and a loop's tail, which may wrap, are read by the readers.
    if (restarts && ! readLooping && std::abs(speed) >= 0.001f && resamplerLeft.readsBare(speed)
        && resamplerRight.readsBare(speed))
    {
        jumpTails.flush(source.getNumSamples(), skipFader);
        skipFader.addFade(pos, source, 1.0f, speed, delay);
        resamplerLeft.retuneAsReadAt(speed);
        resamplerRight.retuneAsReadAt(speed);
        return;
    }

    // A jump restarts both readers right after its tail, so a tail read at their interpolating path can wait
    // for the block's other tails: all it needs is their filter state now, and all the readers keep of it
    // is the retuning to the tail's speed.
    // A loop's tail may wrap at the clip's end, which only the readers themselves follow.
    if (restarts && ! readLooping && JumpTails::canDefer(resamplerLeft, resamplerRight, speed))
    {
        jumpTails.defer(resamplerLeft, resamplerRight, source, pos, speed, delay, skipFader);
        resamplerLeft.retuneAsReadAt(speed);
        resamplerRight.retuneAsReadAt(speed);
        return;
    }

    // Otherwise it is read now, by the readers themselves, after the tails before it.
    jumpTails.flush(source.getNumSamples(), skipFader);
    speedPathSlice.assign((size_t) fadeLength, speed);
    const int length = source.getNumSamples();
    SimpleResampler::resamplePair(resamplerLeft, resamplerRight, fadeBuffer.getWritePointer(0),
                                  fadeBuffer.getWritePointer(1), source.getReadPointer(0), source.getReadPointer(1),
                                  length, pos, speedPathSlice.data(), fadeLength, readLooping);
    skipFader.addFade(0.0, fadeBuffer, 1.0f, 1.0f, delay);
}

void SamplePlayer::mixFades(int numSamples, const int* restarts, int numRestarts)
{
    // The fades over the whole block, the new material's gain ramp restarting at each start point.
    juce::dsp::AudioBlock<float> block(outputBuffer);
    int from = 0;
    for (int i = 0; i < numRestarts; ++i)
    {
        if (restarts[i] > from)
        {
            skipFader.processFades(block.getSubBlock((size_t) from, (size_t) (restarts[i] - from)));
            from = restarts[i];
        }
        skipFader.setGaindB(-80.0f);
    }
    if (numSamples > from)
        skipFader.processFades(block.getSubBlock((size_t) from, (size_t) (numSamples - from)));
}

void SamplePlayer::buildOutput(juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const AudioClip::ScopedAudioRead read(*clip);
    if (! read.canRead())
        return;
    const auto& source = read.getBuffer();
    if (source.getNumSamples() == 0)
    {
        stackLevel = 0.0f;
        return;
    }

    auto playing = [this] {
        const int s = playState.load();
        return ! recording.load() && s >= 2 && s <= 4;
    };
    const bool active = playing();
    // A loop wraps at its end; the other modes hold the clip's last sample past it.
    readLooping = getPlayMode() == Loop;

    if (outputBuffer.getNumSamples() != n)
        outputBuffer.setSize(2, n, false, true, true);
    if (! active && ! outputBuffer.hasBeenCleared())
        outputBuffer.clear();
    speedPath.resize((size_t) n, 0.0f);

    if (! playPoints.isEmpty() || active)
        buildFreqPath(n);

    // The recorder hears the block's input; the player's own output never carries it.
    if (recordStartPending.load())
        beginRequestedRecording();
    if (recording.load() || stacking.load() || stackLevel > 0.0f)
    {
        for (int c = 0; c < 2; ++c)
            if (buffer.getNumChannels() > 0)
                outputBuffer.copyFrom(c, 0, buffer, std::min(c, buffer.getNumChannels() - 1), 0, n);
            else
                outputBuffer.clear(c, 0, n);
        recordBuffer(outputBuffer);
        buffer.clear();
    }

    if (playPoints.isEmpty())
    {
        if (! active)
        {
            skipFader.processFades(outputBuffer);
            return;
        }
    }
    else
    {
        setPlayState(Playing);
    }

    double pos = playPosition.load();
    outputBuffer.clear();
    int s = 0;
    bool wasPlaying = active;
    // The offsets at which the new material's gain ramp restarts; the fader mixes the block at the end.
    std::array<int, PlayPointList::capacity> restarts;
    int numRestarts = 0;

    for (const auto& point : playPoints)
    {
        const int e = juce::jlimit(0, n, (int) point.offset);
        // Until its first start a player that was not sounding stays silent: its old place is not heard.
        if (e - s >= 1)
            pos = renderSegment(source, s, e, pos, wasPlaying);

        if (wasPlaying)
            renderFadeTail(source, s, pos, std::max(s, e), ! point.isStop);

        if (! point.isStop)
        {
            const float speed = speedPath[(size_t) std::min((int) speedPath.size() - 1, s)];
            pos = inClip(speed >= 0.0f ? std::ceil(point.position) : std::floor(point.position),
                         source.getNumSamples());
            for (auto* r : { &resamplerLeft, &resamplerRight })
            {
                r->reset(0.0f);
                r->setFilteredUntil((int) pos);
            }
            if (numRestarts < (int) restarts.size())
                restarts[(size_t) numRestarts++] = std::max(s, e);
            wasPlaying = true;
            // A start after a stop in the same block plays: the later event wins.
            setPlayState(Playing);
        }
        else
        {
            setPlayState(Stopped);
            playPosition = pos;
            wasPlaying = false;
        }
        s = std::max(s, e);
    }

    if (n - s >= 1)
        pos = renderSegment(source, s, n, pos, wasPlaying);
    jumpTails.flush(source.getNumSamples(), skipFader);
    mixFades(n, restarts.data(), numRestarts);

    playPosition = pos;
    playPoints.clear();
}

bool SamplePlayer::restsWithoutClip(const juce::MidiBuffer& midi) const
{
    return lastProcessedBlockSilent && midi.isEmpty() && ! recording.load() && ! recordStartPending.load()
           && ! stacking.load() && stackLevel == 0.0f && ! hasSamples();
}

void SamplePlayer::noteProcessedBlock(const juce::AudioBuffer<float>& processed) noexcept
{
    // Below -120 dB a tail is as good as over.
    constexpr float silence = 1.0e-6f;
    bool silent = true;
    for (int c = 0; c < processed.getNumChannels() && silent; ++c)
        silent = processed.getMagnitude(c, 0, processed.getNumSamples()) < silence;
    lastProcessedBlockSilent = silent;
}

void SamplePlayer::mixOutputTo(juce::AudioBuffer<float>& dest)
{
    if (outputBuffer.getNumSamples() != dest.getNumSamples()
        || outputBuffer.getNumChannels() < std::min(dest.getNumChannels(), 2))
        outputBuffer.setSize(2, dest.getNumSamples(), false, true, true);
    mixBlockInto(outputBuffer, dest);
}

void SamplePlayer::mixBlockInto(const juce::AudioBuffer<float>& processed, juce::AudioBuffer<float>& dest)
{
    const int n = std::min(processed.getNumSamples(), dest.getNumSamples());
    if (n == 0 || processed.getNumChannels() == 0 || dest.getNumChannels() == 0)
        return;
    const bool write = dest.hasBeenCleared();
    const int channels = std::min(dest.getNumChannels(), 2);
    for (int c = 0; c < channels; ++c)
    {
        const int from = std::min(c, processed.getNumChannels() - 1);
        if (write)
            dest.copyFrom(c, 0, processed, from, 0, n);
        else
            dest.addFrom(c, 0, processed, from, 0, n);
    }
}
