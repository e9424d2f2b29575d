// The producers of play points and the operations that start, stop and unload the player. They run on
// any thread: the audio thread fills its own list, every other thread the pending list.
#include "sampler/player/SamplePlayer.h"

#include <cmath>

template <typename Fn>
void SamplePlayer::withProducerList(Fn&& fn)
{
    if (isAudioThread())
    {
        fn(playPoints);
        return;
    }
    const juce::SpinLock::ScopedLockType sl(pendingLock);
    fn(pendingPoints);
}

float SamplePlayer::velocityCurve(float v) noexcept
{
    const float shaped = v > 0.0f ? std::exp(std::log(v) / 5.0f) : 0.0f;
    const float db = 80.0f * std::min(shaped, 1.0f) - 80.0f;
    return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

void SamplePlayer::addPlayPoint(double position, double offset, float gain)
{
    withProducerList([&](PlayPointList& list) { list.addStart(position, offset, gain); });
}

void SamplePlayer::addStopPoint(double offset)
{
    withProducerList([&](PlayPointList& list) { list.addStop(offset); });
}

void SamplePlayer::stop(int offset)
{
    addStopPoint(std::max(offset, 0));
    stacking = false;
}

void SamplePlayer::play(int position, float gain, bool shouldFocus)
{
    if (clip->isLoading() || clip->isThreadRunning() || clipLength() <= 0.0)
        return;

    // An empty cue 1 (-1) starts at the clip's start.
    if (position == -1)
        position = (int) (std::max(cues.getCuePoint(0), 0.0) * clipLength());

    // The point carries the trigger value, so that the pipeline's velocity pass keeps the velocity given here.
    withProducerList([&](PlayPointList& list) { list.addStart((double) position, 0.0, gain); });

    if (getParamValue(syncPositionParam) == 0.0f && getParamValue(syncLockParam) == 0.0f)
        syncTarget = (double) position;

    velocityGain = velocityCurve(gain);
    getOutputNode().scaleVolumeTarget(velocityGain.load());
    if (shouldFocus)
        requestFocus();
    // The node's ramps belong to the audio thread; elsewhere its next block takes the new target.
    if (isAudioThread())
        getOutputNode().calculateCurrentVolume();
}

void SamplePlayer::releaseSample()
{
    if (getPlayMode() != Gated && ! (isActive() && playPosition.load() / clipLength() >= 1.0))
        return;
    withProducerList([](PlayPointList& list) {
        if (! list.hasPointNear(0.0, true))
            list.addStop(0.0);
    });
    stacking = false;
}

void SamplePlayer::toggleOnOff()
{
    if (! hasSamples())
        return;
    loopOn = ! loopOn.load();
    if (isAudioThread())
        getOutputNode().calculateCurrentVolume();
    if (loopOn.load())
        requestFocus();
}

void SamplePlayer::resetSampler()
{
    getEnabledParam().setParamValue(1.0f);
    getOutputNode().pan.setParamValue(0.0f);
    cues.resetToDefault();
    if (auto* slice = getMidiParam(sliceTriggerParam))
        slice->setParamValue(0.0f);
    if (isActive())
        syncTarget = 0.0;
}

void SamplePlayer::triggerCue(int n, float, bool shouldFocus)
{
    if (hasSamples())
        play((int) (cues.getCuePoint(n) * clipLength()), 1.0f, shouldFocus);
}

void SamplePlayer::setPlayState(SamplerState s)
{
    if (playState.exchange(s) != s)
        requestStateMessage();
}

void SamplePlayer::clear()
{
    // Unloading tears down the clip and the metadata: never on the audio thread. Other threads (a scene
    // load on the load/save thread) unload at once, before they load what comes next.
    if (isAudioThread() && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        clearRequested = true;
        return;
    }
    clearNow();
}

void SamplePlayer::clearNow()
{
    setDirty(true);
    auto setParam = [this](int i, float v) {
        if (auto* p = getMidiParam(i))
            p->setParamValue(v);
    };
    if (! launchValueKept.load())
        setParam(launchParam, 0.0f);
    else if (auto* launch = getMidiParam(launchParam); launch != nullptr && launch->getParam() != nullptr)
        launch->getParam()->clearRealTimeData(-1.0e12, 1.0e12);
    if (isActive())
        stop(0);
    stacking = false;
    loopEntered = false;
    loopOn = false;
    envelope->reset();
    clearMetaAndState();
    setParam(speedParam, 0.0f);
    setParam(pitchSemisParam, 0.0f);
    setParam(tempoParam, 1.0f);
    stopAtBar = false;
    setParam(recordParam, 0.0f);
    setParam(stackParam, 0.0f);
    recording = false;
    stacking = false;
    clip->clear();
    setPlayState(Idle);
}

void SamplePlayer::setClipLength(int numSamples, bool discard) { clip->setLength(numSamples, discard); }
