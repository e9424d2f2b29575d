#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>

class Turntable;

// How far the deck's place in its measure is from the host's: a bar from the middle that reaches to the
// right while the deck is ahead and to the left while it lags, and nothing while they are in step.
// Looked at every 100 ms, repainted when the bar moved. Message thread; both phases are read without locks.
class PhaseMonitor : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int repaintIntervalMs = 100;

    explicit PhaseMonitor(Turntable* turntable);
    ~PhaseMonitor() override;

    // Where the bar ends, as a fraction of the width, for the deck's and the host's bar phases; 0.5 (no
    // bar) while they are in step.
    static float barEnd(float deckPhase, float hostPhase) noexcept;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

protected:
    virtual juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const;

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    Turntable* const turntable;
    juce::uint64 lastTick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PhaseMonitor)
};
