#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class MySharedData;

// A bar of beat cells that fills up through the current bar of the shared play head: the cells from the
// bar's first beat to the current one are lit, each turned a little further in hue and a little darker.
// The bar counts from quarter-note position 0. Looked at every 50 ms, repainted when the lit cells change.
// Message thread.
class MetronomeDisplay : public juce::Component, private juce::Timer
{
public:
    MetronomeDisplay();
    ~MetronomeDisplay() override;

    void paint(juce::Graphics& g) override;

    // Draws the cells for a play-head position; nothing for positions the bar cannot be counted from.
    void paintBeats(juce::Graphics& g, const juce::AudioPlayHead::PositionInfo& position);

    // The last lit cell for a position, or -1 when nothing is drawn.
    static int currentBeat(const juce::AudioPlayHead::PositionInfo& position);

private:
    void timerCallback() override;

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::uint64 lastTick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MetronomeDisplay)
};
