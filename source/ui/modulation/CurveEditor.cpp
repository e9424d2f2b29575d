// The curve editor's state, placements, hit tests and keys; its mouse gestures are in CurveEditorMouse.cpp
// and its painting in CurveEditorPaint.cpp.
#include "ui/modulation/CurveEditor.h"

CurveEditor::CurveEditor(Curve* c) : curve(c)
{
    setWantsKeyboardFocus(true);
    // The editor is its own key listener, so key presses arrive in the two-argument keyPressed.
    addKeyListener(this);
    setEdgeFadeEnabled(true);
}

CurveEditor::~CurveEditor()
{
    removeKeyListener(this);
    // The curve is not owned: it is left alive and only has to stop calling this editor.
    if (curve != nullptr)
        curve->removeChangeListener(this);
}

void CurveEditor::setCurve(Curve* c)
{
    if (c == nullptr || c == curve)
        return;
    if (curve != nullptr)
        curve->removeChangeListener(this);
    curve = c;
    // The selection, drag starts and node under the mouse point into the old curve's list and mean
    // nothing in the new one.
    clearSelection();
    nodeUnderMouse = nullptr;
    lassoActive = false;
    lastPressPoint = { -1.0f, -1.0f };
    curve->refreshCurve(0.0f, 1.0f);
    curve->addChangeListener(this);
    repaint();
}

// A scene load may have deleted nodes: let go of them now rather than at the next gesture.
void CurveEditor::changeListenerCallback(juce::ChangeBroadcaster*) { dropStaleNodes(); }

//==== Placements =====================================================================================
float CurveEditor::getPlacementFactor() const noexcept
{
    // Evaluation reads a factor of 0 as no division; here every factor of 0 or below would put all the
    // nodes at x 0, so it counts as 1.
    const float f = curve != nullptr ? curve->getRescaleFactor() : 1.0f;
    // NaN fails the comparison and infinity the second test, so both also count as 1.
    return f > 0.0f && std::isfinite(f) ? f : 1.0f;
}

juce::Point<float> CurveEditor::toScreen(float x, float y) const noexcept
{
    // Curve y grows upwards and screen y downwards. In a 200 by 100 view with a factor of 2, the
    // node (0.25, 0.75) lands at pixel (100, 25).
    return { getPlacementFactor() * x * (float) getWidth(), (1.0f - y) * (float) getHeight() };
}

juce::Point<float> CurveEditor::toCurve(juce::Point<float> position) const noexcept
{
    // The inverse of toScreen: pixel (100, 25) in that view gives (0.25, 0.75) again. A side
    // shorter than one pixel gives 0 instead of a division by zero. The result is not clamped, so
    // a position outside the view can fall outside 0..1.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float x = w < 1.0f ? 0.0f : position.x / w / getPlacementFactor();
    const float y = h < 1.0f ? 0.0f : 1.0f - position.y / h;
    return { x, y };
}

//==== Held nodes =====================================================================================
bool CurveEditor::isLive(const Node* node) const
{
    if (node == nullptr || curve == nullptr)
        return false;
    const auto& nodes = curve->getNodes();
    // Compares addresses only and never reads through the given pointer, so it can be asked about
    // a node that has already been deleted.
    for (auto* n : nodes)
        if (n == node)
            return true;
    return false;
}

void CurveEditor::dropStaleNodes()
{
    if (curve == nullptr)
        return;
    const juce::ScopedLock sl(curve->getLock());
    // Backwards, so that a removal does not shift the entries still to be visited.
    for (int i = selection.size(); --i >= 0;)
        if (! isLive(selection.getUnchecked(i)))
            selection.remove(i);
    // The stale keys are collected first, because removing entries from the map while iterating
    // over it would upset the iterator.
    juce::Array<Node*> gone;
    for (juce::HashMap<Node*, juce::Point<float>>::Iterator it(dragStarts); it.next();)
        if (! isLive(it.getKey()))
            gone.add(it.getKey());
    for (auto* n : gone)
        dragStarts.remove(n);
    if (! isLive(nodeUnderMouse))
        nodeUnderMouse = nullptr;
}

void CurveEditor::clearSelection()
{
    selection.clearQuick();
    dragStarts.clear();
}

juce::Array<int> CurveEditor::getSelectedIndexes()
{
    dropStaleNodes();
    juce::Array<int> indexes;
    if (curve == nullptr)
        return indexes;
    const juce::ScopedLock sl(curve->getLock());
    for (auto* n : selection)
        indexes.add(curve->getNodes().indexOf(n));
    return indexes;
}

void CurveEditor::refresh()
{
    if (curve != nullptr)
        curve->refreshCurve(0.0f, 1.0f);
    repaint();
}

//==== Hit tests ======================================================================================
Curve::ControlNode* CurveEditor::hitTestNode(juce::Point<float> p)
{
    if (curve == nullptr)
        return nullptr;
    // The lock ends with this call but the returned pointer does not: a caller that keeps it must
    // check it against the list again before a later use.
    const juce::ScopedLock sl(curve->getLock());
    for (auto* n : curve->getNodes())
    {
        const auto s = toScreen(n->x, n->y);
        if (std::abs(s.x - p.x) <= nodeHitDistance && std::abs(s.y - p.y) <= nodeHitDistance)
            return n;
    }
    return nullptr;
}

int CurveEditor::hitTestCurveSegment(juce::Point<float> p)
{
    if (curve == nullptr)
        return -1;
    const juce::ScopedLock sl(curve->getLock());
    const auto& nodes = curve->getNodes();
    // Fewer than two nodes make no segment, so the loop is skipped and the result is -1.
    for (int i = 0; i + 1 < nodes.size(); ++i)
    {
        const auto* a = nodes.getUnchecked(i);
        const auto* b = nodes.getUnchecked(i + 1);
        // Measured to the straight line between the two nodes, whatever the bend of the segment,
        // and only between its ends.
        const juce::Line<float> line(toScreen(a->x, a->y), toScreen(b->x, b->y));
        juce::Point<float> nearest;
        if (line.getDistanceFromPoint(p, nearest) <= segmentHitDistance)
            return i;
    }
    return -1;
}

//==== Keys ===========================================================================================
bool CurveEditor::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const bool command = mods.isCommandDown() || mods.isCtrlDown();
    const int code = key.getKeyCode();
    const bool isC = code == 'C' || code == 'c';
    const bool isV = code == 'V' || code == 'v';

    if (curve == nullptr)
        return true;
    // Copy and delete work on the selection, so nodes deleted since the last gesture leave it
    // first.
    dropStaleNodes();

    if (command && isC)
        copySelection();
    else if (command && isV)
        pasteClipboard();
    else if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
             && ! mods.isAnyModifierKeyDown())
        deleteSelection();
    return true;
}

void CurveEditor::copySelection()
{
    // Copying with nothing selected therefore empties the clipboard. The nodes are stored by
    // value, so they outlast the originals and can be pasted into another curve.
    clipboard.clearQuick();
    const juce::ScopedLock sl(curve->getLock());
    for (auto* n : selection)
        if (isLive(n))
            clipboard.add(*n);
}

void CurveEditor::pasteClipboard()
{
    if (clipboard.isEmpty())
        return;

    const float t = toCurve(lastPressPoint).x;
    // The clipboard is in selection order, not x order, so the leftmost and rightmost nodes have
    // to be searched for.
    float lo = clipboard.getReference(0).x, hi = lo;
    for (const auto& n : clipboard)
    {
        lo = juce::jmin(lo, n.x);
        hi = juce::jmax(hi, n.x);
    }

    {
        const juce::ScopedLock sl(curve->getLock());
        auto& nodes = curve->getNodes();
        for (int i = nodes.size(); --i >= 0;)
        {
            const float x = nodes.getUnchecked(i)->x;
            // The pasted group replaces what lies in its span, ends included. Nodes copied from x
            // 0.2 and 0.5 and pasted at 0.4 clear 0.4 to 0.7 and land on those two ends.
            if (x >= t && x <= t + (hi - lo))
                nodes.remove(i);
        }

        // The selection may still point to nodes just removed; from here on it collects the pasted
        // copies instead.
        clearSelection();
        for (const auto& n : clipboard)
        {
            auto* copy = nodes.add(new Node(n));
            copy->x = t + (n.x - lo);
            selection.add(copy);
        }
        if (nodes.size() >= 2)
        {
            // The copies were appended at the end, but segments join neighbours in list order, so
            // the list has to be sorted again.
            Curve::ControlPtSorter sorter;
            nodes.sort(sorter);
        }
    }
    nodeUnderMouse = nullptr; // may have been among the replaced nodes
    refresh();
}

void CurveEditor::deleteSelection()
{
    if (selection.isEmpty())
        return;
    {
        const juce::ScopedLock sl(curve->getLock());
        auto& nodes = curve->getNodes();
        for (auto* n : selection)
        {
            // Looked up afresh for each node, since every removal shifts the later positions; a
            // node that a load deleted meanwhile is not found and is passed over.
            const int index = nodes.indexOf(n);
            if (index >= 0)
                nodes.remove(index);
        }
    }
    // The pointers held here now refer to removed nodes, so they are cleared before the refresh
    // and repaint.
    clearSelection();
    nodeUnderMouse = nullptr;
    refresh();
}
