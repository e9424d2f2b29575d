#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

class Turntable;

// Turns a mouse position into scratch movement of a deck: every 5 ms a smoothed copy of the position moves
// one of six linear steps towards the latest position, and the step, divided by 6, goes to the deck. A held,
// unmoving mouse sends 0 (the record stands under the finger); a jump of d pixels becomes six ticks of
// d / 36. The timer runs for the object's whole life and only sends while scratching. Message thread.
class MouseScratcher : public juce::Timer
{
public:
    static constexpr int tickMs = 5;
    static constexpr int smoothingSteps = 6;

    explicit MouseScratcher(Turntable* turntable);
    ~MouseScratcher() override;

    void startScratching(float position);
    void adjustMouseDistance(float position);
    void stopScratching();

    bool isScratchingNow() const noexcept { return isScratching; }
    void timerCallback() override;

private:
    Turntable* const turntable;
    bool isScratching = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mousePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MouseScratcher)
};
