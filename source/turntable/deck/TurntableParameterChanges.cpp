// What the deck does when one of its parameters changes, on the thread that changed it.
#include "turntable/deck/Turntable.h"

void Turntable::parameterValueChanged(int index, float value)
{
    switch (index)
    {
        case playParam: return;

        case stopParam:
            // The button springs back.
            if (valueOf(stopParam) != 0.0f)
            {
                stop();
                setParam(stopParam, 0.0f);
            }
            return;

        case syncParam:
            // The resync moves the audio thread's ramp: asked for elsewhere, it runs at the next block.
            if (isOnAudioThread())
            {
                if (valueOf(syncParam) != 0.0f)
                    resync();
                if (isSynced())
                    setParam(syncParam, 1.0f);
            }
            else
                syncCheckRequested.store(true);
            return;

        case playSpeedParam:
            if (valueOf(playSpeedParam) != 0.0f)
                setParam(syncParam, 0.0f);
            return;

        case sliceTriggerParam:
        case sliceLengthParam:
            if (valueOf(sliceTriggerParam) == 0.0f)
            {
                insetLength.store(0.0);
                if (valueOf(syncLockParam) != 0.0f)
                {
                    if (isOnAudioThread())
                        resync();
                    else
                        resyncRequested.store(true);
                }
                return;
            }
            sliceChanged(index);
            break;

        default: break;
    }

    if (index >= firstCueParam && index < firstClearCueParam + numCues)
        pressCue(index, value);
    if (index >= firstSliceParam && index < firstSliceParam + numSlices)
        slicePressed(index - firstSliceParam, value);

    sendChangeMessage();
}

void Turntable::sliceChanged(int index)
{
    const double m = getMeasureLength();
    const double length = static_cast<double>(valueOf(sliceLengthParam)) * m;
    insetLength.store(length);
    if (index == sliceTriggerParam)
    {
        const auto windowLength = static_cast<juce::int64>(length);
        if (windowLength >= 1)
        {
            const auto start = static_cast<juce::int64>(static_cast<double>(measurePhase.load()) * m
                                                        + m * static_cast<double>(valueOf(sliceOffsetParam)));
            insetPosition.store(static_cast<double>(start % windowLength));
        }
    }
    setParam(syncParam, 0.0f);
}

void Turntable::slicePressed(int slice, float value)
{
    // The players jump to the slice's place in their bar, the deck's own place in the bar with them.
    const float f = static_cast<float>(slice) / static_cast<float>(numSlices);
    skipBackTo(f);
    setParam(sliceOffsetParam, f);
    setParam(sliceTriggerParam, value != 0.0f ? 1.0f : 0.0f);
}

void Turntable::runPendingResync()
{
    // A resync asked for when a slice ended no longer applies once another slice has begun.
    if (resyncRequested.exchange(false) && valueOf(sliceTriggerParam) == 0.0f)
        resync();
    if (syncCheckRequested.exchange(false))
    {
        if (valueOf(syncParam) != 0.0f)
            resync();
        if (isSynced())
            setParam(syncParam, 1.0f);
    }
}
