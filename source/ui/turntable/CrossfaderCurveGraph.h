#pragma once

#include "framework/params/MidiParam.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class TurntableManager;

// The two gain curves of the crossfader, one per side, as the deck manager applies them (the attenuation
// rises from the offset point to the far end with the curve's exponent), with a soft white band at the
// fader's position. Dragging edits the shape: the vertical distance sets "CrossfadeCurve", the horizontal
// distance "CrossfadeOffset". Painting and dragging on the message thread; the parameters may broadcast
// from any thread, and each change only posts a repaint that does nothing once the graph is gone.
class CrossfaderCurveGraph : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    CrossfaderCurveGraph(MidiParam* crossfade, MidiParam* curve, MidiParam* offset);
    explicit CrossfaderCurveGraph(TurntableManager* manager);
    ~CrossfaderCurveGraph() override;

    TurntableManager* getManager() const noexcept { return manager; }

    // The attenuation of one side at a place x of a graph w wide, 0 (none) to 1 (full): t^k with
    // t = (x - f) / (w - f) past the fall start f, else 0.
    static float attenuation(float x, float w, float fallStart, float exponent) noexcept;
    // The two curve colours: A (falls towards the right) and B (falls towards the left).
    std::pair<juce::Colour, juce::Colour> curveColours() const;

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

private:
    void listen();

    MidiParam* const crossfade;
    MidiParam* const curve;
    MidiParam* const offset;
    TurntableManager* const manager = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(CrossfaderCurveGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CrossfaderCurveGraph)
};
