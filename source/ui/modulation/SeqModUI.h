#pragma once

#include "modulation/sources/SeqMod.h"
#include "ui/modulation/AutoModUI.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <optional>
#include <vector>

class MySharedData;

// Editor of a step sequencer: a graph in which the user draws the steps with the mouse and sees the play
// position, over the sequencer's knobs. Message thread.
class SeqModUI : public AutoModUI
{
public:
    // Gives the sources of this kind their panel: see ModSourceViews.
    static void installMakers();

    // The sequence as a curve with the play dot; presses and drags write steps across the full height
    // (+1 at the top, -1 at the bottom), and hovering shows one bar per step.
    class ModGraph : public SyncRepaintComponent, private juce::Timer
    {
    public:
        explicit ModGraph(SeqMod* source);
        ~ModGraph() override;

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseMove(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        // The play dot's colour for the source's recording and gesturing flags.
        static juce::Colour dotColour(bool recording, bool gesturing);

    protected:
        void describeFrame(FrameSignature& frame) override;

    private:
        // Repaints when what the graph shows moved since the last tick.
        void timerCallback() override;
        void draw(const juce::MouseEvent& e);
        void track(const juce::MouseEvent& e);
        void paintCurve(juce::Graphics& g, int numCurvePoints);

        SeqMod* source;
        // The positions a paint reads and their values, in one batch per paint: the curve's points (one
        // per 2 px), the play position, then the start of each step. Grown only for a wider graph or more
        // steps.
        std::vector<float> positions, values;
        // Where the pointer is over the graph, in its x; none while it is away.
        std::optional<float> hoverX;
        // The sequence as the last description read it, and what the timer saw at its last tick.
        std::vector<float> describedPositions, describedValues;
        juce::uint64 lastTick = 0;

        JUCE_DECLARE_NON_COPYABLE(ModGraph)
    };

    explicit SeqModUI(SeqMod* source);
    ~SeqModUI() override;

    SeqMod* getSource() const noexcept { return source; }
    ModGraph& getGraph() noexcept { return graph; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    QV_Slider& getLengthKnob() noexcept { return length; }
    QV_Slider& getDivisionsKnob() noexcept { return divisions; }
    QV_Slider& getAnchorKnob() noexcept { return slopeAnchor; }
    QV_Slider& getAmountKnob() noexcept { return slopeAmount; }
    QV_Slider& getShapeKnob() noexcept { return slopeShape; }
    QV_Slider& getShapeControlKnob() noexcept { return shapeControl; }
    QV_Slider& getSyncKnob() noexcept { return sync; }
    QV_Slider& getRangeKnob() noexcept { return range; }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    SeqMod* source;
    QV_Slider divisions, slopeShape, slopeAmount, slopeAnchor, length, shapeControl, sync, range;
    juce::TextButton clearButton;
    ModGraph graph;

    JUCE_DECLARE_NON_COPYABLE(SeqModUI)
};
