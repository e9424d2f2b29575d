// The presses that act at the exact sample: the loop roll, and the time-stamped changes of "Launch" and
// "Play" (the host's "Play 1".."Play 5" share "Launch"), turned into play and stop points. Audio thread; the
// presses are taken into fixed storage, so nothing here allocates.
#include "sampler/player/SamplePlayer.h"

#include <cmath>

void SamplePlayer::processInsetLoop(int numSamples)
{
    if (! isActive())
        return;
    if (getParamValue(sliceTriggerParam) <= 0.0f)
    {
        loopRollStart = -1.0;
        return;
    }

    const double position = playPosition.load();
    if (loopRollStart == -1.0)
        loopRollStart = position;

    // One roll is "Slice Length" bars of the clip's own tempo; the counter walks one clip sample per output
    // sample, as the roll is measured in the clip's time.
    const double rate = getSampleRate();
    const double bars = getParamValue(sliceLengthParam);
    const double bpm = getBPM();
    const double length = bpm > 0.0 ? rate * bars * 240.0 / bpm : rate * bars / 0.5;
    if (! std::isfinite(length) || length < 1.0)
        return;

    const double start = loopRollStart;
    double p = position;
    for (int i = 0; i < numSamples; ++i, p += 1.0)
    {
        if (p < start || p >= start + length)
        {
            // A jump of the roll is no trigger: the velocity stays the one the sample was started with.
            addPlayPoint(start, i, jumpGain);
            p = start;
        }
    }
}

void SamplePlayer::buildPlayRealTime(int)
{
    // "Play" first, then "Launch"; a list whose lock is busy keeps its presses for the next block.
    int count = 0;
    for (int paramIndex : { (int) playParam, (int) launchParam })
        if (auto* p = getMidiParam(paramIndex); p != nullptr && p->getParam() != nullptr)
        {
            const int room = (int) pressEntries.size() - count;
            const int taken = p->getParam()->takeRealTimePoints(pressEntries.data() + count, room);
            count += std::max(taken, 0);
        }

    const auto now = millisecondClock();
    for (int i = 0; i < count; ++i)
        interpretPress(pressEntries[(size_t) i], now);

    checkLongPress(now);

    // The cue parameters record their presses too, but the cue pads act through the cue set.
    for (int k = 0; k < 8; ++k)
        if (auto* p = getMidiParam(firstCueParam + k); p != nullptr && p->getParam() != nullptr)
            p->getParam()->takeRealTimePoints(unreadEntries.data(), (int) unreadEntries.size());
}

void SamplePlayer::interpretPress(const RealTimeCurve& entry, juce::uint32 now)
{
    const float value = entry.value;
    const double offset = entry.time;
    const auto mode = getPlayMode();
    const double length = clipLength();

    // A late press (before the block) starts that much further into the clip; an empty cue 1 is the start.
    const double cue = std::max(cues.getCuePoint(0), 0.0);
    const double start = cue * length + (offset < 0.0 ? -offset : 0.0);
    const double at = std::max(offset, 0.0);

    // A second press in a loop toggles stacking and ends there, so that it neither undoes the toggle
    // nor starts or stops the loop.
    if (takeDoublePress(value, now))
        return;

    if (value == 0.0f)
    {
        if (mode == Gated)
        {
            addStopPoint(at);
            stacking = false;
        }
        return;
    }

    if (takeRecordingPress())
        return;

    if (mode == Loop)
    {
        toggleOnOff();
        return;
    }

    const int current = playState.load();
    if (current >= 2 && current <= 4 && isTrack())
    {
        addStopPoint(at);
        stacking = false;
        return;
    }

    addPlayPoint(start, at, value);
    requestFocus();
}

void SamplePlayer::checkLongPress(juce::uint32 now)
{
    auto* launch = getMidiParam(launchParam);
    if (launch == nullptr || launch->getParam() == nullptr || launch->getParamValue() == 0.0f || getPlayMode() != Loop)
        return;

    const auto held = now - launch->getParam()->getLastChangeTime();
    if (held < longPressFromMs || held > longPressToMs)
        return;

    // Holding a loop's launch unloads it; while a load runs the press is only let go.
    if (isLoading() || clip->isLoading() || clip->isThreadRunning())
        launch->updateValue(0.0f, false, 0.0);
    else
        clear();
}
