// The curve editor's gestures. A press decides what the drag does: move the selection when one remains after
// the press, bend when nothing is selected but a node or segment was hit, rubber band otherwise. Every step
// first lets go of nodes that a scene load deleted meanwhile.
#include "ui/modulation/CurveEditor.h"

#include <cmath>

namespace
{
juce::Point<float> wholePixels(juce::Point<float> p) { return { std::trunc(p.x), std::trunc(p.y) }; }
} // namespace

void CurveEditor::recordDragStarts()
{
    dragStarts.clear();
    const juce::ScopedLock sl(curve->getLock());
    for (auto* n : selection)
        if (isLive(n))
            dragStarts.set(n, { n->x, n->y });
}

void CurveEditor::mouseDown(const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;
    dropStaleNodes();
    const auto p = wholePixels(e.position);
    lastPressPoint = p;
    lassoActive = false;
    nodeUnderMouse = hitTestNode(p);
    const int segment = hitTestCurveSegment(p);

    if (nodeUnderMouse == nullptr)
    {
        // A group can be moved from its line; any other press off the nodes starts afresh.
        if (selection.size() < 2 || segment == -1)
        {
            clearSelection();
            repaint();
            return;
        }
    }
    else if (e.mods.isShiftDown())
    {
        if (selection.contains(nodeUnderMouse))
            selection.removeFirstMatchingValue(nodeUnderMouse);
        else
            selection.add(nodeUnderMouse);
    }
    else if (! selection.contains(nodeUnderMouse))
    {
        selection.clearQuick();
        selection.add(nodeUnderMouse);
    }

    recordDragStarts();
    repaint();
}

void CurveEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;
    dropStaleNodes();

    if (! selection.isEmpty())
    {
        moveSelection(e);
        return;
    }

    const auto d = e.mouseDownPosition;
    if (nodeUnderMouse == nullptr && hitTestCurveSegment(d) == -1)
    {
        const auto start = wholePixels(d);
        const auto c = e.position;
        lassoActive = true;
        lasso = juce::Rectangle<float>(juce::jmin(start.x, c.x), juce::jmin(start.y, c.y), std::abs(c.x - start.x),
                                       std::abs(c.y - start.y));
        repaint();
        return;
    }

    bendSegments(e);
}

void CurveEditor::moveSelection(const juce::MouseEvent& e)
{
    const float h = (float) juce::jmax(1, getHeight());
    const float dx = toCurve(e.position).x - toCurve(e.mouseDownPosition).x;
    const float dy = (1.0f - e.position.y / h) - (1.0f - e.mouseDownPosition.y / h);
    const float maxX = 1.0f / getPlacementFactor();
    {
        // Moved from where they were at the press, so that a move back to the press point restores them.
        const juce::ScopedLock sl(curve->getLock());
        // A load on another thread may have deleted a node since the last check: only live ones move.
        for (auto* n : selection)
            if (const auto* start = dragStarts.contains(n) && isLive(n) ? &dragStarts.getReference(n) : nullptr)
            {
                n->x = juce::jlimit(0.0f, maxX, start->x + dx);
                n->y = juce::jlimit(0.0f, 1.0f, start->y + dy);
            }
    }
    lastPressPoint = { -1.0f, -1.0f };
    refresh();
}

void CurveEditor::bendSegments(const juce::MouseEvent& e)
{
    const auto d = e.mouseDownPosition;
    const auto c = e.position;
    {
        const juce::ScopedLock sl(curve->getLock());
        const auto& nodes = curve->getNodes();
        for (int i = 0; i + 1 < nodes.size(); ++i)
        {
            auto* a = nodes.getUnchecked(i);
            const auto* b = nodes.getUnchecked(i + 1);
            const auto sa = toScreen(a->x, a->y), sb = toScreen(b->x, b->y);
            if (! (d.x >= sa.x && d.x <= sb.x))
                continue;
            // A segment whose ends share an axis has no span to place the handle in: that coordinate stays.
            const float spanX = sb.x - sa.x, spanY = sb.y - sa.y;
            const float bx = (c.x - sa.x) / spanX, by = (c.y - sa.y) / spanY;
            if (spanX != 0.0f && std::isfinite(bx))
                a->curve_x = juce::jlimit(0.0f, 1.0f, bx);
            if (spanY != 0.0f && std::isfinite(by))
                a->curve_y = juce::jlimit(0.0f, 1.0f, by);
        }
    }
    lastPressPoint = { -1.0f, -1.0f };
    refresh();
}

void CurveEditor::mouseUp(const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;
    dropStaleNodes();

    if (lassoActive)
    {
        lassoActive = false;
        clearSelection();
        {
            const juce::ScopedLock sl(curve->getLock());
            for (auto* n : curve->getNodes())
                if (lasso.contains(toScreen(n->x, n->y)))
                    selection.add(n);
        }
        repaint();
    }
    else if (! e.mouseWasDraggedSinceMouseDown() && nodeUnderMouse != nullptr && ! e.mods.isShiftDown()
             && selection.size() >= 2)
    {
        selection.clearQuick();
        selection.add(nodeUnderMouse);
        repaint();
    }

    dragStarts.clear();
    nodeUnderMouse = nullptr;
}

void CurveEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;
    dropStaleNodes();
    const auto p = wholePixels(e.position);

    if (auto* hit = hitTestNode(p))
    {
        selection.removeFirstMatchingValue(hit);
        dragStarts.remove(hit);
        {
            const juce::ScopedLock sl(curve->getLock());
            auto& nodes = curve->getNodes();
            const int index = nodes.indexOf(hit);
            if (index >= 0)
                nodes.remove(index);
        }
        nodeUnderMouse = nullptr;
        refresh();
        return;
    }

    const auto at = toCurve(p);
    auto* node = new Node(at.x, at.y);
    node->active = false;
    node->curve_x = 0.5f;
    node->curve_y = 0.5f;
    node->curveType = 1;
    {
        const juce::ScopedLock sl(curve->getLock());
        curve->getNodes().add(node);
    }
    clearSelection();
    selection.add(node);
    lastPressPoint = { -1.0f, -1.0f };
    refresh();
}

void CurveEditor::mouseMove(const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;
    dropStaleNodes();
    auto wanted = juce::MouseCursor::NormalCursor;
    if (hitTestNode(e.position) != nullptr)
        wanted = juce::MouseCursor::DraggingHandCursor;
    else if (hitTestCurveSegment(e.position) != -1)
        wanted = selection.size() >= 2 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::UpDownResizeCursor;
    setMouseCursor(wanted);
    repaint(); // the bend handle follows the pointer
}
