// What the trigger presses and the bar grid do to recordings and overdubs. Audio thread: every call here
// only sets flags and asks for the structural changes (see SamplePlayerRecording.cpp).
#include "sampler/player/SamplePlayer.h"

bool SamplePlayer::takeDoublePress(float value, juce::uint32 now)
{
    const bool doublePress = getPlayMode() == Loop && value > 0.0f && now - lastPressTime <= doublePressMs;
    lastPressTime = now;
    if (! doublePress)
        return false;
    // The second press toggles stacking and nothing else: it neither starts nor stops the loop.
    const bool on = ! stacking.load();
    if (auto* record = getMidiParam(recordParam))
        record->updateValue(on ? 1.0f : 0.0f, false, 0.0);
    setStacking(on, true);
    return true;
}

bool SamplePlayer::takeRecordingPress()
{
    if (recording.load())
    {
        triggerStopRecording();
        return true;
    }
    if (! hasSamples())
    {
        if (getArmToRecord())
            recordNewClip();
        return true;
    }
    if (stacking.load())
    {
        setStacking(false, true);
        return true;
    }
    return false;
}

bool SamplePlayer::checkRecordingStop(int measurePosition, float window)
{
    if (! recording.load() || ! stopAtBar.load())
        return false;
    const int measure = measureLength();
    const float e = (float) measure / 16.0f + (float) recordStartOffset.load();
    const float q = e + window >= (float) measure ? (float) (measure + measurePosition) : (float) measurePosition;
    if (q < e || q > e + window)
        return false;
    stopRecording();
    return true;
}

void SamplePlayer::checkStackingStop(int numSamples)
{
    if (! stacking.load() || ! stopAtBar.load())
        return;
    const int position = (int) recordPosition.load();
    if ((int) (rateSmoother.getCurrentValue() * (float) numSamples) > position || (double) position > clipLength())
    {
        stopAtBar = false;
        setStacking(false, true);
    }
}
