#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class MySharedData;
class ProbabilitySequencer;

// The sixteen step probabilities of a sequencer as bars over four beat bands, the step that fired last
// highlighted, and a play line that sweeps once per measure of the shared play head. Pressing or dragging
// draws probabilities: the column under the mouse takes its height. Message thread; the sequencer's values
// are atomics that the audio thread reads and writes meanwhile.
class ChanceSequenceUI : public ColorShiftingComponent, private juce::Timer
{
public:
    explicit ChanceSequenceUI(ProbabilitySequencer* sequencer);
    ~ChanceSequenceUI() override;

    void setSequencer(ProbabilitySequencer* sequencer);
    ProbabilitySequencer* getSequencer() const noexcept { return sequencer; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    // Where the painter puts things, for the views that sit on top and for tests.
    static constexpr int minimumWidth = 80;
    juce::Rectangle<float> getBarBounds(int column) const;
    juce::Colour getBarColour(int column) const;
    int getPlayLineX() const;
    // The component's mouse rule: the probability a press at (x, y) stores, and where.
    void setProbability(int x, int y);

private:
    void timerCallback() override { repaint(); }
    bool isLightTheme() const;
    juce::Colour lightColour() const;
    juce::Colour darkColour() const;
    float probabilityOfColumn(int column) const;

    ProbabilitySequencer* sequencer;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChanceSequenceUI)
};
