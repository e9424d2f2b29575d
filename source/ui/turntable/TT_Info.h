#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class MySharedData;
class Turntable;

// The deck panel's three-line track block: track, artist and time. No track data reaches it yet, so it
// shows dashes and a zero time. Looked at every 100 ms, repainted when its colours changed. Message thread.
class TT_Info : public ColorShiftingComponent, public juce::Timer
{
public:
    explicit TT_Info(Turntable* turntable);
    ~TT_Info() override;

    // Row height for a block height, and the first row's top.
    static int rowHeight(int h) { return juce::jmin(h / 3, 19); }
    static int firstRowTop(int h) { return (int) ((float) h / 2.0f - 1.5f * (float) (rowHeight(h) - 2)); }

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

private:
    juce::uint64 lastTick = 0;
    Turntable* const turntable;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TT_Info)
};
