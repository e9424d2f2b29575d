#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class MBandCompressorProcessor;
class CompressorProcessor;
class MidiParam;

// The multiband compressor's three band rows, high at the top, low at the bottom: each a bar that starts
// where its band's threshold lies and fades with its ratio. A drag along a row sets that band's threshold
// from the pointer's x. Repaints twenty times a second. Message thread.
class BandedAudioLevelIndicators : public ColorShiftingComponent, private juce::Timer
{
public:
    static constexpr int numRows = 3;
    static constexpr int rowY[numRows] = { 5, 45, 85 };
    static constexpr int rowHeight = 30;

    explicit BandedAudioLevelIndicators(MBandCompressorProcessor* p);
    ~BandedAudioLevelIndicators() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override { mouseDrag(e); }
    void mouseDrag(const juce::MouseEvent& e) override;

    // The row under a y, held to the rows; -1 while the panel is too low to have rows.
    int rowAt(int y) const;
    // Row 0 is the high band's compressor, row 2 the low band's.
    CompressorProcessor* compressorOfRow(int row) const;
    // The processor's threshold and ratio parameters of a row's band.
    MidiParam* thresholdOfRow(int row) const;
    MidiParam* ratioOfRow(int row) const;

private:
    void timerCallback() override { repaint(); }

    MBandCompressorProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BandedAudioLevelIndicators)
};
