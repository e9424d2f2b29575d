#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>

class MySharedData;
class Turntable;

// One measure of the deck's audio, divided into eighths, with the deck's place in the measure. The picture
// is a snapshot taken at the first repaint after each change of the host's measure, and it stays frozen while
// a slice plays so that the slice does not move under the user's eye. Looked at every 50 ms, repainted when a
// snapshot is due or the play line moved. Message thread;
// the deck's bar phase and the host position are read without locks.
class LoopWaveform : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int repaintIntervalMs = 50;

    explicit LoopWaveform(Turntable* turntable);
    ~LoopWaveform() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    int getLastMeasure() const noexcept { return lastMeasure; }
    const juce::Array<float>& getSnapshot() const noexcept { return measureLevels; }

    // The host's measure at a position: false when there is none to count (no numerator, or no finite
    // quotient), so that nothing is converted from an infinite or undefined number.
    static bool measureNumber(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int& measure);

protected:
    // The host position of the last block (the shared play head); tests script it.
    virtual juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const;
    // Two measures of levels around the play position, numPoints of them (the deck's overview).
    virtual juce::Array<float> readLevels(int numPoints);

private:
    void takeSnapshotIfDue();
    void paintLevels(juce::Graphics& g, int w, int h);

    juce::SharedResourcePointer<MySharedData> sharedData;
    Turntable* const turntable;
    int lastMeasure = 0;
    juce::Array<float> measureLevels;
    juce::uint64 lastTick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoopWaveform)
};
