#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class GlitchProcessor;

// The glitch machine's recording ring, both measures across the width, as a level shape mirrored about the
// centre line, with the repeated slice between two markers (the rest dimmed) and the play line; slice and
// play line count one measure across the width. Repaints ten times a second. Message thread: the ring is
// taken from the processor on each paint, never kept.
class StutterViewer : public ColorShiftingComponent, private juce::Timer
{
public:
    explicit StutterViewer(GlitchProcessor* processor);
    ~StutterViewer() override;

    void paint(juce::Graphics& g) override;

    // The level of a column of the ring: 0 for silence, 0.6 at full scale, 1 at 2^6 (36 dB over full scale).
    static float levelOf(float rms) noexcept;
    // Where the slice markers lie, in pixels.
    std::pair<float, float> getMarkers() const;
    int getPlayLineX() const;

private:
    void timerCallback() override { repaint(); }
    void paintRing(juce::Graphics& g, juce::Colour fill);

    GlitchProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StutterViewer)
};
