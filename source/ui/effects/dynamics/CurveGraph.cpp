/*
 * Edits a response curve for one of two banks by mouse and keyboard and turns it into a path to
 * draw. Nodes hold x and y from 0 to 1, which are mapped to decibels and then to skewed pixel
 * axes; mouse positions take the reverse way. Edits change the nodes under the curve's lock and
 * then call refreshCurve(), which sorts them, has the processor rebuild its table and traces the
 * path again. The selection is a plain pointer into the curve's node list, so it is cleared or
 * checked against the list before it is used.
 */
#include "ui/effects/dynamics/CurveGraph.h"

#include "effects/dynamics/LumetraAP.h"

#include <cmath>

juce::Component* LumetraAP::createGraph() { return new CurveGraph(this); }

namespace
{
// Node value to decibels: 0 gives -60, 0.5 gives -30 and 1 gives 0. The range from minLevel to 0
// used by the mouse mapping must match this one, or a dragged node would not stay under the mouse.
float nodeDb(float v) { return 60.0f * v - 60.0f; }
} // namespace

CurveGraph::CurveGraph(LumetraAP* p) : processor(p)
{
    setWantsKeyboardFocus(true);
    // The component listens to its own keys, so the destructor must remove it again. A null
    // processor is allowed: shownCurve() then returns null and the editing methods do nothing.
    addKeyListener(this);
    if (processor != nullptr)
        processor->addChangeListener(this);
}

CurveGraph::~CurveGraph()
{
    if (processor != nullptr)
        processor->removeChangeListener(this);
    removeKeyListener(this);
    // Comes after the listener is removed; an update still queued must not reach a destroyed
    // component.
    cancelPendingUpdate();
}

//==== Axis mapping ===================================================================================
float CurveGraph::levelPosition(float db) noexcept
{
    // A NaN would pass through jlimit() unchanged, so non-finite levels are sent to the quiet end.
    // The result is 0 at 0 dB and 1 at minLevel, and the root gives a skew above 1 more room near
    // 0 dB.
    if (! std::isfinite(db))
        db = minLevel;
    return std::pow(juce::jlimit(minLevel, 0.0f, db) / minLevel, 1.0f / skew);
}

// Input grows louder to the right and output grows louder upwards, so x needs the flip and y,
// which counts down from the top, does not.
float CurveGraph::inputToX(float db) const noexcept { return (1.0f - levelPosition(db)) * (float) getWidth(); }
float CurveGraph::outputToY(float db) const noexcept { return levelPosition(db) * (float) getHeight(); }

// Inverse of inputToX() followed by nodeDb(): the power undoes the root. Positions outside the
// component are clamped, so dragging past an edge gives 0 or 1, and jmax() avoids a division by
// zero width.
float CurveGraph::xToNodeX(float mx) const noexcept
{
    const float w = (float) juce::jmax(1, getWidth());
    const float db = minLevel * std::pow(juce::jlimit(0.0f, 1.0f, 1.0f - mx / w), skew);
    return (db - minLevel) / -minLevel;
}

float CurveGraph::yToNodeY(float my) const noexcept
{
    const float h = (float) juce::jmax(1, getHeight());
    const float db = minLevel * std::pow(juce::jlimit(0.0f, 1.0f, my / h), skew);
    return (db - minLevel) / -minLevel;
}

// Null without a processor or before the first bank is chosen in resized(). It takes no lock;
// callers lock the curve before touching its nodes.
Curve* CurveGraph::shownCurve() const
{
    if (processor == nullptr || selectedBank < 0)
        return nullptr;
    return &processor->getCurve(selectedBank);
}

float CurveGraph::get_control_x(int i) const
{
    auto* curve = shownCurve();
    if (curve == nullptr)
        return 0.0f;
    // Held across the count and the read, so the clamped index still fits the list. An index past
    // the end gives the last node.
    const juce::ScopedLock sl(curve->getLock());
    const int n = curve->getNumNodes();
    return n == 0 ? 0.0f : inputToX(nodeDb(curve->getNodes().getUnchecked(juce::jlimit(0, n - 1, i))->x));
}

float CurveGraph::get_control_y(int i) const
{
    auto* curve = shownCurve();
    if (curve == nullptr)
        return 0.0f;
    const juce::ScopedLock sl(curve->getLock());
    const int n = curve->getNumNodes();
    return n == 0 ? 0.0f : outputToY(nodeDb(curve->getNodes().getUnchecked(juce::jlimit(0, n - 1, i))->y));
}

// Call with the curve's lock held. The hit area is a square of hitRadius to each side, and where
// nodes overlap the first in the list wins.
Curve::ControlNode* CurveGraph::nodeAt(juce::Point<int> p) const
{
    auto* curve = shownCurve();
    if (curve == nullptr)
        return nullptr;
    for (auto* node : curve->getNodes())
        if (std::abs(inputToX(nodeDb(node->x)) - (float) p.x) <= (float) hitRadius
            && std::abs(outputToY(nodeDb(node->y)) - (float) p.y) <= (float) hitRadius)
            return node;
    return nullptr;
}

// Only compares addresses, so a selection that has left the list is never dereferenced. Needs the
// curve's lock.
Curve::ControlNode* CurveGraph::selectedInList() const
{
    auto* curve = shownCurve();
    return curve != nullptr && selected != nullptr && curve->getNodes().contains(selected) ? selected : nullptr;
}

float CurveGraph::getInputHistogram(int bin) const noexcept
{
    return bin >= 0 && bin < histogramBins ? inHistogram[(size_t) bin] : 0.0f;
}

float CurveGraph::getOutputHistogram(int bin) const noexcept
{
    return bin >= 0 && bin < histogramBins ? outHistogram[(size_t) bin] : 0.0f;
}

//==== The curve ======================================================================================
void CurveGraph::setSelectedBank(int bank)
{
    if (bank == selectedBank)
        return;
    selectedBank = juce::jlimit(0, 1, bank);
    // A node of the other bank is no node of this one.
    selected = nullptr;
    // Must run before refreshCurve() clears curvePath. A path made only of moves counts as empty,
    // so a bank without a traced curve doesn't replace the stored one.
    if (! curvePath.isEmpty())
        otherBankPath = curvePath;
    refreshCurve();
}

void CurveGraph::refreshCurve()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    curvePath.clear();
    curvePoints.clear();
    // These two moves draw nothing but stretch the path's bounds to the whole component. When the
    // path later serves as otherBankPath, scaleToFit() therefore maps old size to new size instead
    // of blowing the curve up to fill the view.
    curvePath.startNewSubPath(0.0f, 0.0f);
    curvePath.startNewSubPath(w, h);
    if (! otherBankPath.isEmpty() && w > 0.0f && h > 0.0f)
        otherBankPath.scaleToFit(0.0f, 0.0f, w, h, false);

    auto* curve = shownCurve();
    if (curve == nullptr || processor->isLoadingOrSaving())
        return;

    const juce::ScopedLock sl(curve->getLock());
    auto& nodes = curve->getNodes();
    if (nodes.isEmpty())
        return;
    // A drag can carry a node past its neighbour and a new node is added at the end, while
    // bendSegmentsAt() pairs nodes by index. Sorting moves only the pointers, so the selection
    // stays valid; true keeps equal nodes in their order.
    if (nodes.size() >= 2)
    {
        Curve::ControlPtSorter sorter;
        nodes.sort(sorter, true);
    }
    processor->rebuildResponseLUT(selectedBank);

    constexpr int n = LumetraAP::responseTableSize;
    float lastX = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float t = (float) i / (float) n;
        const float x = inputToX(60.0f * t - 60.0f);
        const float y = outputToY(nodeDb(curve->getValueAt(t, false)));
        // Keeps the first and last points and otherwise only those more than a pixel right of the
        // last one kept: after 10.0, a point at 10.8 is skipped and one at 11.2 is kept.
        if (i == 0)
            curvePath.startNewSubPath(x, y);
        else if (x > lastX + 1.0f || i == n - 1)
            curvePath.lineTo(x, y);
        else
            continue;
        curvePoints.push_back({ x, y });
        lastX = x;
    }
}

void CurveGraph::handleAsyncUpdate()
{
    // A scene load replaced the nodes: the selection may point at one that no longer exists.
    selected = nullptr;
    refreshCurve();
    repaint();
}

//==== Mouse and keys =================================================================================
void CurveGraph::mouseMove(const juce::MouseEvent& e)
{
    hovering = true;
    hoverPosition = e.getPosition();
    auto* curve = shownCurve();
    bool overNode = false;
    if (curve != nullptr)
    {
        const juce::ScopedLock sl(curve->getLock());
        overNode = nodeAt(e.getPosition()) != nullptr;
    }
    setMouseCursor(overNode ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void CurveGraph::mouseDown(const juce::MouseEvent& e)
{
    // The start is remembered because a drag on empty space bends the segment under the press,
    // even if the mouse moves sideways.
    mouseDownX = (float) e.x;
    mouseDownY = (float) e.y;
    selected = nullptr;
    if (auto* curve = shownCurve())
    {
        const juce::ScopedLock sl(curve->getLock());
        selected = nodeAt(e.getPosition());
    }
}

void CurveGraph::mouseDrag(const juce::MouseEvent& e)
{
    auto* curve = shownCurve();
    if (curve == nullptr)
        return;
    {
        // The lock covers only the node change and is released before the redraw; refreshCurve()
        // takes it again itself.
        const juce::ScopedLock sl(curve->getLock());
        if (auto* node = selectedInList())
        {
            node->x = xToNodeX((float) e.x);
            node->y = yToNodeY((float) e.y);
        }
        else
        {
            bendSegmentsAt(mouseDownX, (float) e.y);
        }
    }
    refreshCurve();
    repaint();
}

// The caller must hold the lock and have checked shownCurve(). Both ends of a segment count, so a
// press exactly at a shared node bends both neighbours.
void CurveGraph::bendSegmentsAt(float downX, float my)
{
    auto& nodes = shownCurve()->getNodes();
    for (int i = 0; i + 1 < nodes.size(); ++i)
    {
        auto& a = *nodes.getUnchecked(i);
        const auto& b = *nodes.getUnchecked(i + 1);
        const float xa = inputToX(nodeDb(a.x)), xb = inputToX(nodeDb(b.x));
        if (downX < xa || downX > xb)
            continue;
        const float ya = outputToY(nodeDb(a.y)), yb = outputToY(nodeDb(b.y));
        a.curve_x = 0.5f;
        // A flat segment has no height to map the mouse to: its bend stays as it was.
        if (std::abs(yb - ya) > 1.0e-6f)
        {
            // The mouse's share of the way from a to b: with ya = 100, yb = 20 and my = 40 it is
            // -60 / -80 = 0.75. Beyond either node it is clamped.
            const float bend = (my - ya) / (yb - ya);
            if (std::isfinite(bend))
                a.curve_y = juce::jlimit(0.0f, 1.0f, bend);
        }
    }
}

void CurveGraph::mouseDoubleClick(const juce::MouseEvent& e)
{
    auto* curve = shownCurve();
    if (curve == nullptr)
        return;
    {
        const juce::ScopedLock sl(curve->getLock());
        if (auto* hit = nodeAt(e.getPosition()))
        {
            // The press that belongs to the double click normally selected this node already in
            // mouseDown(), so a double click on a node removes it. removeObject() also deletes it,
            // hence the cleared pointer.
            if (hit == selectedInList())
            {
                curve->getNodes().removeObject(hit);
                selected = nullptr;
            }
            else
            {
                selected = hit;
            }
        }
        else if (curve->getNumNodes() < Curve::maxNodes)
        {
            auto* node = new Curve::ControlNode(xToNodeX((float) e.x), yToNodeY((float) e.y));
            node->active = false;
            node->curve_x = 0.5f;
            node->curve_y = 0.5f;
            node->curveType = 1;
            // The list owns the node from here on; refreshCurve() sorts it into place.
            curve->getNodes().add(node);
            selected = node;
        }
    }
    refreshCurve();
    repaint();
}

void CurveGraph::deleteSelected()
{
    auto* curve = shownCurve();
    if (curve == nullptr)
        return;
    {
        const juce::ScopedLock sl(curve->getLock());
        if (auto* node = selectedInList())
            curve->getNodes().removeObject(node);
        selected = nullptr;
    }
    refreshCurve();
    repaint();
}

bool CurveGraph::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const bool deleteKey = key == juce::KeyPress(juce::KeyPress::deleteKey)
                           || key == juce::KeyPress(juce::KeyPress::backspaceKey);
    if (deleteKey && selectedBank >= 0 && selected != nullptr)
        deleteSelected();
    // The view keeps every key while it has the focus.
    return true;
}

//==== Layout =========================================================================================
void CurveGraph::resized()
{
    const int w = getWidth(), h = getHeight();
    // Below 30 px nothing is built, and the first choice of a bank waits for a usable size.
    if (w < 30 || h < 30)
        return;
    if (selectedBank < 0)
    {
        // Bank B's curve first, so that it becomes the other-bank path when bank A is shown.
        setSelectedBank(1);
        setSelectedBank(0);
    }
    refreshCurve();
    trail = trail.rescaled(w, h, juce::Graphics::lowResamplingQuality);

    // Rebuilt on each resize because they span the height, from the bottom up. The constructor
    // sets the stops at 0 and 1, so the loop adds only those between, one per inner bin boundary.
    for (auto* gradient : { &inBarGradient, &outBarGradient })
    {
        *gradient = juce::ColourGradient(juce::Colours::transparentBlack, 0.0f, (float) h,
                                         juce::Colours::transparentBlack, 0.0f, 0.0f, false);
        for (int k = 1; k < histogramBins; ++k)
            gradient->addColour((double) k / (double) histogramBins, juce::Colours::green);
    }
}
