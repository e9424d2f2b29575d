// The crossfader's curve for one block: the cut buttons' time-stamped presses and releases become points
// of the crossfader, which then gives one position per sample to every deck.
#include "turntable/deck/TurntableManager.h"

void TurntableManager::setCrossfadeAt(float value, double offset)
{
    // The value is set with the press's own time, so that its recorded point lands there, not at 0.
    crossfade->updateValue(crossfade->convertTo0to1(value), true, offset);
    crossfade->getParam()->addRealTimePoint(value, static_cast<float>(offset));
}

void TurntableManager::releaseCutButton(double offset)
{
    // A release with nothing saved has no press before it (its press never reached the audio thread, or a
    // check below already ended the hold): it leaves the crossfader where it is.
    if (savedCrossfade == -1.0)
        return;

    // A release goes to the lowest button still held, else back to the value saved before the first press.
    float v = -1.0f;
    for (int k = 0; k < numCutButtons && v < 0.0f; ++k)
        if (cutButtons[static_cast<size_t>(k)]->getParamValue() != 0.0f)
            v = cutTargets[k];
    if (v < 0.0f)
    {
        v = static_cast<float>(savedCrossfade);
        savedCrossfade = -1.0;
    }
    // A point already at the release's time (a press at the same time) gives way to it: the curve keeps one
    // point per time.
    crossfade->getParam()->clearRealTimeData(offset, offset);
    setCrossfadeAt(v, offset);
}

void TurntableManager::runCutButton(int button, const RealTimeCurve* points, int count, int blockSize)
{
    const float target = cutTargets[button];
    int i = 0;
    while (i < count)
    {
        const auto& p = points[i];
        if (p.value != 0.0f)
        {
            if (savedCrossfade == -1.0)
                savedCrossfade = crossfade->getValue();
            const bool released = i + 1 < count && points[i + 1].value == 0.0f;
            const double end = released ? points[i + 1].time : static_cast<double>(blockSize);
            crossfade->getParam()->clearRealTimeData(p.time, end);
            setCrossfadeAt(target, p.time);
            if (released)
                releaseCutButton(points[i + 1].time);
        }
        else
            releaseCutButton(p.time);

        ++i;
        if (i < count && points[i].value == 0.0f)
            ++i;
    }
}

void TurntableManager::buildCrossfade(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int blockSize = sharedData->getInternalBlockSize();

    bool anyPoints = false;
    for (int k = 0; k < numCutButtons; ++k)
    {
        // A button whose list another thread is writing right now keeps its presses for the next block.
        auto& button = *cutButtons[static_cast<size_t>(k)];
        int count = button.getParam()->takeRealTimePoints(cutPoints.data(), maxCutPoints - 1);
        if (count <= 0)
            continue;
        // A press and its release within one block of another thread both carry the block's start, and the
        // value object keeps one point per time: a button that is up again after a press is released here.
        const auto last = cutPoints[static_cast<size_t>(count - 1)];
        if (last.value != 0.0f && button.getParamValue() == 0.0f)
            cutPoints[static_cast<size_t>(count++)] = { 0.0f, last.time };
        runCutButton(k, cutPoints.data(), count, blockSize);
        anyPoints = true;
    }

    // Presses and releases from other threads can cross the block's start in any order. Once every button
    // is up and nothing is queued, a hold still open ends here, so that the crossfader is never left cut.
    if (! anyPoints && savedCrossfade != -1.0)
    {
        bool held = false;
        for (auto& button : cutButtons)
            held = held || button->getParamValue() != 0.0f;
        if (! held)
            releaseCutButton(0.0);
    }

    const auto rate = static_cast<int>(sharedData->getInternalSampleRate());
    const float* curve = crossfade->getParam()->buildAutomationCurve(n, rate);
    lastCurve = curve;
    lastCurveLength = n;
    for (auto* deck : turntables)
        deck->buildVolumeCurve(curve, n);
}
