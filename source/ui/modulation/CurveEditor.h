#pragma once

#include "modulation/curves/Curve.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <vector>

// The view in which the user draws a breakpoint curve: its line, its nodes, the bend handle of the segment
// under the mouse and the curve's playhead. Presses select and move nodes, bend segments or draw a rubber
// band; a double click adds or deletes a node; Ctrl/Cmd-C and -V copy and paste nodes, Delete removes the
// selection. Every edit goes straight into the curve's node list and ends with a refresh of the curve.
//
// The audio thread evaluates the same nodes, and a scene load may delete nodes at any time, so the editor
// holds the curve's lock only to copy what a paint shows and for each edit step, and checks every node
// pointer it keeps (selection, drag starts, node under the mouse) against the list before it uses one.
// Message thread.
class CurveEditor : public SyncRepaintComponent, public juce::ChangeListener, public juce::KeyListener
{
public:
    static constexpr float nodeHitDistance = 10.0f;
    static constexpr float segmentHitDistance = 12.0f;

    explicit CurveEditor(Curve* curve);
    ~CurveEditor() override;

    // Shows another curve: the selection is cleared, the clipboard kept. Null or the same curve: nothing.
    void setCurve(Curve* curve);
    Curve* getCurve() const noexcept { return curve; }

    // The first node, in list order, within 10 px on both axes of p; null when there is none.
    Curve::ControlNode* hitTestNode(juce::Point<float> p);
    // The first segment (from node i to i + 1) whose line passes within 12 px of p; -1 when there is none.
    int hitTestCurveSegment(juce::Point<float> p);

    virtual void paintGraph(juce::Graphics& g);
    virtual void paintBackground(juce::Graphics&) {}
    virtual void paintInfo(juce::Graphics&) {}

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    using juce::Component::keyPressed;
    // Consumes every key, so that none pressed while the editor has the focus reaches other listeners.
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    //==== What the editor holds (read by its panels and tests) =======================================
    // The list positions of the selected nodes, in selection order; nodes that are gone are dropped.
    juce::Array<int> getSelectedIndexes();
    const juce::Array<Curve::ControlNode>& getClipboard() const noexcept { return clipboard; }
    juce::Point<float> getLastPressPoint() const noexcept { return lastPressPoint; }
    bool isLassoActive() const noexcept { return lassoActive; }
    juce::Rectangle<float> getLassoRectangle() const noexcept { return lasso; }

    // The rescale factor that placements use: the curve's own, or 1 when it is 0 or below.
    float getPlacementFactor() const noexcept;
    juce::Point<float> toScreen(float x, float y) const noexcept;
    juce::Point<float> toCurve(juce::Point<float> position) const noexcept;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    using Node = Curve::ControlNode;

    // Caller holds the curve's lock.
    bool isLive(const Node* node) const;
    void dropStaleNodes(); // takes the lock
    void clearSelection();
    void recordDragStarts();
    void moveSelection(const juce::MouseEvent& e);
    void bendSegments(const juce::MouseEvent& e);
    void copySelection();
    void pasteClipboard();
    void deleteSelection();
    void refresh();

    struct PaintedNode
    {
        Node node;
        bool selected = false;
    };
    void copyForPaint(juce::Path& path);

    Curve* curve = nullptr;
    juce::Array<Node*> selection;
    juce::HashMap<Node*, juce::Point<float>, juce::DefaultHashFunctions, juce::DummyCriticalSection> dragStarts;
    Node* nodeUnderMouse = nullptr;
    juce::Point<float> lastPressPoint;
    juce::Rectangle<float> lasso;
    bool lassoActive = false;
    juce::Array<Node> clipboard;
    std::vector<PaintedNode> painted; // reused by every paint

    JUCE_DECLARE_NON_COPYABLE(CurveEditor)
};
