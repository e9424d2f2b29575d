#pragma once

#include "framework/params/MidiParam.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A row of note-length cells, "1/64" to "16" measures. Pressing a cell starts a loop roll of that length (the
// owner's "Slice Trigger" on, then its "Slice Length"), dragging sideways changes the length, releasing ends
// the roll. The 10-pixel strips at both ends are arrows that shift the row between 1/64 and the point where
// the last cell reaches 16 measures. Message thread; the parameters may broadcast from any thread.
class TrackLoopControl : public juce::Component, public juce::ChangeListener
{
public:
    static constexpr float shortestLength = 1.0f / 64.0f;
    static constexpr float longestLength = 16.0f;
    static constexpr int arrowWidth = 10;
    static constexpr int maxCells = 11;

    TrackLoopControl(MidiParam* length, MidiParam* trigger);
    ~TrackLoopControl() override;

    // Cells for a width: none while the arrows leave no room, else 1 to 11.
    static int cellCount(int width) noexcept;
    static float cellWidth(int width) noexcept;
    // "1/64" ... "16" for the eleven lengths of the row, else empty.
    static juce::String lengthLabel(float measures);

    float getMinLength() const noexcept { return minLength; }

    void mouseMove(const juce::MouseEvent&) override { repaint(); }
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { repaint(); }

private:
    float lengthOfCell(int k) const noexcept { return minLength * std::pow(2.0f, (float) k); }
    void paintCells(juce::Graphics& g, int w, int h);

    juce::WeakReference<MidiParam> lengthParam;
    juce::WeakReference<MidiParam> triggerParam;
    float minLength = shortestLength;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TrackLoopControl)
};
