#pragma once

#include "modulation/curves/Curve.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <array>
#include <vector>

class LumetraAP;

// The Lumetra transfer curve of one bank, drawn input level (x) against output level (y), both -60..0 dB on
// a skewed scale: double-click to add or delete a node, drag a node to move it, drag between nodes to bend
// the segment, Delete or Backspace to remove the selected node. Every edit re-sorts the nodes and rebuilds
// the bank's response table, so the running effect follows the drawing at once. Behind the curve: a fading
// trail of the (input, output) pairs the processor reports, two level-distribution bars, the other bank's
// curve while morphing is on and the blended curve at the morph position.
//
// Message thread. The nodes are shared with the load/save thread (scene loads) and are only touched under
// the curve's lock; the selected node is a pointer compared by identity, re-checked against the list under
// that lock before every use, and dropped on every delete and every change message of the processor.
class CurveGraph : public SyncRepaintComponent,
                   private juce::ChangeListener,
                   private juce::AsyncUpdater,
                   private juce::KeyListener
{
public:
    static constexpr int ringSize = 512;
    static constexpr int histogramBins = 60;
    static constexpr float minLevel = -60.0f;
    static constexpr float skew = 1.5f;
    static constexpr int hitRadius = 10;

    explicit CurveGraph(LumetraAP* processor);
    ~CurveGraph() override;

    void setSelectedBank(int bank);
    int getSelectedBank() const noexcept { return selectedBank; }
    void refreshCurve();

    //==== Axis mapping (the view's size) ==============================================================
    // A level's place on either axis: 0 at 0 dB, 1 at -60 dB.
    static float levelPosition(float db) noexcept;
    float inputToX(float db) const noexcept;
    float outputToY(float db) const noexcept;
    // Mouse positions to node values (proportions: 0 is -60 dB, 1 is 0 dB).
    float xToNodeX(float mx) const noexcept;
    float yToNodeY(float my) const noexcept;
    float get_control_x(int i) const;
    float get_control_y(int i) const;
    // The first node of the shown bank within the hit radius of the point, or null. Caller holds the lock.
    Curve::ControlNode* nodeAt(juce::Point<int> p) const;

    //==== What the view holds (tests and review pictures) =============================================
    const Curve::ControlNode* getSelectedNode() const noexcept { return selected; }
    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    const juce::Path& getOtherBankPath() const noexcept { return otherBankPath; }
    const juce::Path& getMorphPath() const noexcept { return morphPath; }
    // The curve path's points, left to right.
    const std::vector<juce::Point<float>>& getCurvePoints() const noexcept { return curvePoints; }
    // The newest (input, output) pair drawn into the trail, in pixels; none until a pair arrived.
    bool hasTrail() const noexcept { return pairsSeen > 0; }
    juce::Point<float> getNewestDot() const noexcept { return newestDot; }
    const juce::Image& getTrailImage() const noexcept { return trail; }
    float getInputHistogram(int bin) const noexcept;
    float getOutputHistogram(int bin) const noexcept;

    //==== Component ===================================================================================
    void mouseEnter(const juce::MouseEvent& e) override { mouseMove(e); }
    void mouseExit(const juce::MouseEvent&) override { hovering = false; }
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent&) override {}
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    void paintMorphPath(juce::Graphics& g);
    void paintInfo(juce::Graphics& g);

protected:
    // The trail fades on every frame: the graph stands still once no pair has come for as long as that takes.
    void describeFrame(FrameSignature& frame) override;

private:
    static constexpr int framesToFade = 64;

    void changeListenerCallback(juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;

    Curve* shownCurve() const;
    // The selected node when it is still in the shown bank's list, else null. Caller holds the lock.
    Curve::ControlNode* selectedInList() const;
    void deleteSelected();
    void bendSegmentsAt(float downX, float my);

    // Painting (CurveGraphPaint.cpp).
    void decayTrail();
    void readPairs();
    void paintLevelBars();
    void paintNodes(juce::Graphics& g);
    float dotAlpha(int k, int n) const noexcept;

    LumetraAP* processor;
    Curve::ControlNode* selected = nullptr;
    int selectedBank = -1;
    float mouseDownX = 0.0f, mouseDownY = 0.0f;
    juce::Image trail { juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType() };
    juce::Path curvePath, otherBankPath, morphPath;
    std::vector<juce::Point<float>> curvePoints;
    std::array<float, ringSize> inRing {}, outRing {};
    int readPosition = 0;
    std::array<float, histogramBins> inHistogram {}, outHistogram {};
    juce::ColourGradient inBarGradient, outBarGradient;
    std::vector<float> pairScratchIn, pairScratchOut;
    juce::Point<float> newestDot;
    // The pointer of the last event over the view, for the bend handle under it.
    juce::Point<int> hoverPosition;
    bool hovering = false;
    int pairsSeen = 0;
    int framesPainted = 0, framesWithoutPairs = framesToFade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CurveGraph)
};
