#pragma once

#include "modulation/sources/ADSRMod.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <array>
#include <optional>

// An ADSR envelope drawn as a curve (attack, decay, sustain plateau, release) with a dot where the running
// envelope is. Dragging vertically over a segment bends its curve (the plateau moves the sustain level);
// 100 pixels cover the whole range. An envelope change only marks the curve for rebuilding: the rebuild
// happens at the next paint. Message thread.
class ADSR_GenGraph : public SyncRepaintComponent, public juce::ChangeListener
{
public:
    enum Segment
    {
        none = 0,
        attackSegment = 1,
        decaySegment = 2,
        sustainSegment = 3,
        releaseSegment = 4
    };

    explicit ADSR_GenGraph(ADSRMod* envelope);
    ~ADSR_GenGraph() override;

    void setADSR(ADSRMod* envelope);
    ADSRMod* getADSR() const noexcept { return envelope.get(); }

    static juce::Point<float> evalBezier(juce::Point<float> p0, juce::Point<float> p1, juce::Point<float> p2, float t);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    //==== What the painter keeps (read by tests) =====================================================
    // Rebuilds the curve from the envelope now.
    void rebuildPath();
    const juce::Path& getCurve() const noexcept { return curve; }
    const juce::Path& getFittedCurve() const noexcept { return fittedCurve; }
    const juce::AffineTransform& getFit() const noexcept { return fit; }
    // The shares of the width: attack, decay, sustain, release.
    std::array<float, 4> getFractions() const noexcept { return { attackFrac, decayFrac, sustainFrac, releaseFrac }; }
    float getTotalTime() const noexcept { return totalTime; }
    float getSustainY() const noexcept { return sustainY; }
    int getHoveredSegment() const noexcept { return hovered; }
    // Where the play dot is drawn, in the graph's own pixels; nothing while idle or in the sustain.
    std::optional<juce::Point<float>> getPlayPoint() const;
    // The left and right edges of a segment's shading; an empty range for a segment that has none.
    juce::Range<float> getShadeRange(int segment) const;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    // The three points of a segment's curve in graph units.
    std::array<juce::Point<float>, 3> segmentPoints(int segment) const;
    bool decaySustainOn() const;

    juce::Path curve, fittedCurve;
    juce::AffineTransform fit;
    bool needsRebuild = true;
    float attackFrac = 0.0f, decayFrac = 0.0f, sustainFrac = 0.0f, releaseFrac = 0.0f;
    float startAttackSlope = 0.0f, startDecaySlope = 0.0f, startSustain = 0.0f, startReleaseSlope = 0.0f;
    float totalTime = 0.0f, sustainY = 0.0f;
    float attackMs = 0.0f, decayMs = 0.0f, releaseMs = 0.0f;
    float attackSlope = 0.0f, decaySlope = 0.0f, releaseSlope = 0.0f;
    int hovered = none, lastHovered = none;
    // Weak: a panel may outlive its source, and then draws nothing.
    juce::WeakReference<ADSRMod> envelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ADSR_GenGraph)
};
