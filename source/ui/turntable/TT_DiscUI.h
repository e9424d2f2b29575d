#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"
#include "ui/turntable/MouseScratcher.h"

class Turntable;

// The deck's platter: a disc with a circular loudness trace of the audio around the play position, turned
// once per measure by the deck's bar phase, with a needle at the play position. Dragging on it scratches the
// deck, scaled by the deck's "Sensitivity". Repainted on the vertical blank. Message thread; the bar phase
// and the overview's inputs are written by the audio thread.
class TT_DiscUI : public SyncRepaintComponent
{
public:
    explicit TT_DiscUI(Turntable* turntable);
    ~TT_DiscUI() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    Turntable* getDeck() const noexcept { return turntable; }
    MouseScratcher& getMouseScratcher() noexcept { return mouseScratcher; }
    // The disc's diameter and the trace's outer radius for a size.
    static int discDiameter(int w, int h) { return juce::jmin(w, h) - 2; }
    static int traceRadius(int w, int h) { return juce::jmin(9 * h / 10, 9 * w / 10); }

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    float scratchPosition(const juce::MouseEvent& e) const;

    Turntable* const turntable;
    MouseScratcher mouseScratcher;
    // Kept from frame to frame so that their storage is reused: each spoke a one-pixel quad (a stroke of
    // a line is that quad), filled in one go, and the rim through the spokes' outer ends.
    juce::Path spokes, rim;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TT_DiscUI)
};
