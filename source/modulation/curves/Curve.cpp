/*
 * Evaluates, draws, loads and saves a curve of breakpoints. Editing and loading change the nodes
 * under the lock and finish in refreshCurve, which restores the order by x that evaluation depends
 * on, redraws the path and tells listeners. Audio reads go through getValueAt or a BlockReader;
 * both end in evaluateLocked and store their result in lastValue, the value given whenever the
 * lock is taken.
 */
#include "modulation/curves/Curve.h"

#include <cmath>

const juce::Identifier Curve::numPtsId { "numPts" };
const juce::Identifier Curve::windowLengthId { "windowLength" };
const juce::Identifier Curve::activeId { "active" };
const juce::Identifier Curve::xId { "x" };
const juce::Identifier Curve::yId { "y" };
const juce::Identifier Curve::curveXId { "curve_x" };
const juce::Identifier Curve::curveYId { "curve_y" };
const juce::Identifier Curve::curveTypeId { "curveType" };

namespace
{
// Leaves the target alone when the property is missing, NaN or infinite, so callers set their
// default beforehand.
void readFinite(const juce::ValueTree& tree, const juce::Identifier& id, float& target)
{
    if (! tree.hasProperty(id))
        return;
    const auto v = (float) (double) tree[id];
    if (std::isfinite(v))
        target = v;
}

// Gives "pt0", "pt1" and so on. Loading and saving both rely on it, so the format is part of every
// stored scene.
juce::Identifier childName(int index) { return juce::Identifier("pt" + juce::String(index)); }
} // namespace

//==== Nodes ==========================================================================================

void Curve::ControlNode::loadScene(const juce::ValueTree& tree)
{
    // A missing property would convert to false, hence the test before the read.
    if (tree.hasProperty(activeId))
        active = (bool) tree[activeId];
    readFinite(tree, xId, x);
    readFinite(tree, yId, y);
    readFinite(tree, curveXId, curve_x);
    readFinite(tree, curveYId, curve_y);
    // Without the test a missing type would read as 0 and straighten the segment.
    if (tree.hasProperty(curveTypeId))
        curveType = (int32_t) (int) tree[curveTypeId];
}

// A ValueTree is a handle to shared data, so writing to this by-value parameter changes the
// caller's tree.
void Curve::ControlNode::saveScene(juce::ValueTree tree) const
{
    tree.setProperty(activeId, active, nullptr);
    tree.setProperty(xId, x, nullptr);
    tree.setProperty(yId, y, nullptr);
    tree.setProperty(curveXId, curve_x, nullptr);
    tree.setProperty(curveYId, curve_y, nullptr);
    tree.setProperty(curveTypeId, (int) curveType, nullptr);
}

//==== Curve ==========================================================================================

Curve::Curve()
{
    // The starting curve is the line y = x: the nodes' default curve_y of 0.5 makes the bent
    // segment straight.
    nodes.add(new ControlNode(0.0f, 0.0f));
    nodes.add(new ControlNode(1.0f, 1.0f));
    refreshCurve(0.0f, 1.0f);
}

Curve::~Curve() = default;

Curve::ControlNode Curve::getNode(int index) const
{
    const juce::ScopedLock sl(getLock());
    if (auto* n = nodes[index])
        return *n;
    return {};
}

juce::Path Curve::getPath() const
{
    const juce::ScopedLock sl(getLock());
    return path;
}

float Curve::scaled(float x) const noexcept
{
    // A factor of 2 stretches the curve, so x = 1 reads it at 0.5; a factor of 0 leaves x as it is
    // instead of dividing by it.
    const auto factor = getRescaleFactor();
    return factor != 0.0f ? x / factor : x;
}

float Curve::evaluateLocked(float x) const noexcept
{
    // The caller holds the lock: read the raw pointers, since every element accessor of the array
    // would take the lock again.
    const int n = nodes.size();
    if (n == 0)
        return 0.0f;

    const ControlNode* const* node = nodes.begin();
    const auto* first = node[0];
    const auto* last = node[n - 1];
    if (! (x > first->x)) // also NaN
        return first->y;
    if (x >= last->x)
        return last->y;

    // At least two nodes are left here, since the end tests above have already answered for a
    // single one.
    int i = 0;
    // The "<=" steps past nodes that share an x. With nodes at 0, 0.5, 0.5 and 1, x = 0.5 stops at
    // the second of the pair, so a vertical step takes its later value.
    while (i < n - 2 && node[i + 1]->x <= x)
        ++i;

    const auto& a = *node[i];
    const auto& b = *node[i + 1];
    const float width = b.x - a.x;
    if (! (width > 0.0f)) // only between an edit and its refresh: nodes not yet sorted
        return a.y;

    const float t = (x - a.x) / width;
    const float dy = b.y - a.y;
    switch (a.curveType)
    {
        case 0: return a.y + t * dy;
        case 1:
        {
            const float tc = juce::jlimit(0.0f, 1.0f, t);
            // A quadratic through both nodes whatever the bend. From y 0 to 1 with curve_y 0.8, t
            // = 0.5 gives 0.25 + 1.6 * 0.25 = 0.65; with curve_y 0.5 the squares cancel and t
            // remains.
            return a.y + dy * (tc * tc + 2.0f * a.curve_y * (tc - tc * tc));
        }
        default: return 1.0f;
    }
}

//==== Audio thread ===================================================================================

float Curve::getValueAt(float x, bool rememberAsPlayhead)
{
    // Stored before the try-lock and unscaled, so the playhead keeps moving while an edit blocks
    // evaluation.
    if (rememberAsPlayhead)
        setPlayhead(x);

    const juce::ScopedTryLock tl(getLock());
    if (! tl.isLocked())
        return lastValue.load(std::memory_order_relaxed);

    const float v = evaluateLocked(scaled(x));
    lastValue.store(v, std::memory_order_relaxed);
    return v;
}

// The lock is held for the reader's whole life and editors wait for it meanwhile, so a reader
// should live no longer than one block.
Curve::BlockReader::BlockReader(Curve& c) noexcept : curve(c), locked(c.getLock().tryEnter()) {}

Curve::BlockReader::~BlockReader()
{
    // Only a successful try-lock may be released.
    if (locked)
        curve.getLock().exit();
}

float Curve::BlockReader::valueAt(float x) noexcept
{
    if (! locked)
        return curve.lastValue.load(std::memory_order_relaxed);

    const float v = curve.evaluateLocked(curve.scaled(x));
    // Stored for every point, so a later block that fails to get the lock continues from the last
    // value given.
    curve.lastValue.store(v, std::memory_order_relaxed);
    return v;
}

//==== Message and load threads =======================================================================

void Curve::refreshCurve(float start, float end)
{
    // Declared outside the locked scope: after the swap it holds the old path, whose memory is
    // then freed with the lock released.
    juce::Path newPath;
    bool empty = false;
    {
        const juce::ScopedLock sl(getLock());
        empty = nodes.isEmpty();
        if (! empty)
        {
            ControlPtSorter sorter;
            // Must precede the evaluations below, which search the nodes in order of x.
            nodes.sort(sorter);
            newPath.preallocateSpace(pathPoints * 3 + 1);
            // Drawn as 1 minus the value, because y grows downwards on screen.
            newPath.startNewSubPath(start, 1.0f - evaluateLocked(scaled(start)));
            for (int i = 1; i < pathPoints; ++i)
            {
                // The end itself is not reached: over 0 to 1 the last point lies at 499 / 500 =
                // 0.998.
                const float xi = start + ((float) i / (float) pathPoints) * (end - start);
                newPath.lineTo(xi, 1.0f - evaluateLocked(scaled(xi)));
            }
        }
        // For an empty curve this swaps in an empty path, which clears the old drawing; no change
        // message follows.
        path.swapWithPath(newPath);
    }

    if (! empty)
        sendChangeMessage();
}

void Curve::loadScene(const juce::ValueTree& tree)
{
    float window = 1.0f;
    readFinite(tree, windowLengthId, window);
    setWindowLength(window);

    {
        const juce::ScopedLock sl(getLock());
        // A damaged scene may claim any count: keep it within what an editor could have drawn.
        const int n = juce::jlimit(0, maxNodes, tree.hasProperty(numPtsId) ? (int) tree[numPtsId] : nodes.size());
        // Present nodes are reused, so one without a child in the tree keeps its values. Going
        // from 2 nodes to 5 adds three and then removes none; from 7 to 5 only the removal acts.
        while (nodes.size() < n)
            nodes.add(new ControlNode());
        nodes.removeLast(nodes.size() - n);

        for (int i = 0; i < n; ++i)
        {
            const auto child = tree.getChildWithName(childName(i));
            if (child.isValid())
                nodes.getUnchecked(i)->loadScene(child);
        }
    }

    // Sorting waits until every node is loaded, as it would otherwise shift the indices that match
    // nodes to their children.
    refreshCurve(0.0f, 1.0f);
}

void Curve::saveScene(juce::ValueTree tree)
{
    // Clears children of an earlier save, or a curve that shrank from 5 nodes to 3 would leave
    // "pt3" and "pt4" behind.
    tree.removeAllChildren(nullptr);
    // One lock spans the count and the nodes, so the saved number matches the children written.
    const juce::ScopedLock sl(getLock());
    tree.setProperty(numPtsId, nodes.size(), nullptr);
    tree.setProperty(windowLengthId, getWindowLength(), nullptr);
    for (int i = 0; i < nodes.size(); ++i)
    {
        juce::ValueTree child(childName(i));
        nodes.getUnchecked(i)->saveScene(child);
        tree.appendChild(child, nullptr);
    }
}
