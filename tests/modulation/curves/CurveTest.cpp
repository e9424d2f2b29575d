/*
 * Checks how a curve turns x into a value through its nodes, how it is drawn, saved and loaded,
 * and how it behaves when two threads use it. Edits to the node list are made while holding the
 * curve's lock, and refreshCurve follows an edit. Readers either ask the curve for a single value
 * or open a BlockReader for many; neither may wait for an editor. The last two tests run such a
 * reader on a second thread against a held lock and against a stream of edits.
 */
#include "modulation/curves/Curve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Replaces all nodes under the lock, then refreshes the curve once the inner scope has released
// it.
void setNodes(Curve& c, std::initializer_list<Curve::ControlNode> list)
{
    {
        const juce::ScopedLock sl(c.getLock());
        c.getNodes().clear();
        for (const auto& n : list)
            c.getNodes().add(new Curve::ControlNode(n));
    }
    c.refreshCurve(0.0f, 1.0f);
}

// The defaults give a straight segment: type 1 with a bend of 0.5 passes through 0.5 at the
// middle.
Curve::ControlNode node(float x, float y, int type = 1, float bend = 0.5f)
{
    Curve::ControlNode n(x, y);
    n.curveType = type;
    n.curve_y = bend;
    return n;
}
} // namespace

TEST(CurveTest, NewCurveIsIdentityInsideAndClampedOutside)
{
    Curve c;
    for (float x : { 0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f })
        EXPECT_NEAR(c.getValueAt(x, false), x, 1e-6f) << x;
    EXPECT_EQ(c.getValueAt(-0.5f, false), 0.0f);
    EXPECT_EQ(c.getValueAt(3.0f, false), 1.0f);
    EXPECT_EQ(c.getValueAt(std::nanf(""), false), 0.0f);
}

TEST(CurveTest, SegmentShapes)
{
    struct Case
    {
        int type;
        float bend;
        float atHalf;
    };
    // For type 1 the middle of a rise from 0 to 1 lies at 0.25 + 0.5 * bend, so bends of 0, 0.5
    // and 1 give 0.25, 0.5 and 0.75. Type 0 ignores the bend, and type 2 has already reached the
    // right node's value at the middle.
    for (const auto& k : { Case { 1, 1.0f, 0.75f }, Case { 1, 0.0f, 0.25f }, Case { 1, 0.5f, 0.5f },
                           Case { 0, 1.0f, 0.5f }, Case { 2, 0.5f, 1.0f } })
    {
        Curve c;
        // The left node shapes the segment; the right one keeps the default type and bend in every
        // case.
        setNodes(c, { node(0.0f, 0.0f, k.type, k.bend), node(1.0f, 1.0f) });
        EXPECT_NEAR(c.getValueAt(0.5f, false), k.atHalf, 1e-6f) << k.type << " " << k.bend;
    }

    Curve c;
    setNodes(c, { node(0.0f, 0.2f, 0), node(0.4f, 0.9f, 0), node(1.0f, 0.1f, 0) });
    EXPECT_FLOAT_EQ(c.getValueAt(0.4f, false), 0.9f) << "a node's own x gives its y";
    // 0.7 is halfway between the nodes at 0.4 and 1.0, so the value is (0.9 + 0.1) / 2.
    EXPECT_NEAR(c.getValueAt(0.7f, false), 0.5f, 1e-6f);
}

TEST(CurveTest, EmptyCurveIsZeroAndHasNoPath)
{
    Curve c;
    setNodes(c, {});
    EXPECT_EQ(c.getValueAt(0.5f, true), 0.0f);
    Curve::BlockReader reader(c);
    EXPECT_EQ(reader.valueAt(0.3f), 0.0f);
    EXPECT_TRUE(c.getPath().isEmpty());
}

TEST(CurveTest, RememberedPlayheadAndRescale)
{
    Curve c;
    c.setRescaleFactor(2.0f);
    // x is divided by the factor before the lookup: 1.0 / 2 reads the identity curve at 0.5.
    EXPECT_NEAR(c.getValueAt(1.0f, true), 0.5f, 1e-6f);
    EXPECT_EQ(c.getPlayhead(), 1.0f) << "the playhead keeps x before the rescale";
    // A factor of 0 must leave x unscaled instead of dividing by it.
    c.setRescaleFactor(0.0f);
    EXPECT_NEAR(c.getValueAt(0.3f, false), 0.3f, 1e-6f);
}

TEST(CurveTest, PathHasFiveHundredPointsDrawnUpsideDown)
{
    Curve c;
    const auto p = c.getPath();
    int points = 0;
    juce::Path::Iterator it(p);
    float lastX = 0.0f, lastY = 0.0f;
    while (it.next())
    {
        ++points;
        lastX = it.x1;
        lastY = it.y1;
    }
    EXPECT_EQ(points, Curve::pathPoints);
    // Points are 1/500 apart starting at 0, so the last is at 499/500 = 0.998 and x = 1 itself is
    // not drawn.
    EXPECT_NEAR(lastX, 0.998f, 1e-5f);
    EXPECT_NEAR(lastY, 1.0f - 0.998f, 1e-5f);
}

TEST(CurveTest, SceneRoundTripSortsAndResizes)
{
    juce::ValueTree scene("curve");
    scene.setProperty(Curve::numPtsId, 3, nullptr);
    scene.setProperty(Curve::windowLengthId, 4.0, nullptr);
    // The points are stored out of order, so loading has to sort them by x while keeping each y
    // with its x.
    const float xs[] = { 1.0f, 0.0f, 0.5f };
    const float ys[] = { 0.0f, 1.0f, 0.25f };
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree pt("pt" + juce::String(i));
        pt.setProperty(Curve::xId, xs[i], nullptr);
        pt.setProperty(Curve::yId, ys[i], nullptr);
        pt.setProperty(Curve::curveTypeId, 0, nullptr);
        scene.appendChild(pt, nullptr);
    }

    Curve c;
    c.loadScene(scene);
    ASSERT_EQ(c.getNumNodes(), 3);
    EXPECT_EQ(c.getNode(0).x, 0.0f);
    EXPECT_EQ(c.getNode(1).x, 0.5f);
    EXPECT_EQ(c.getNode(2).x, 1.0f);
    EXPECT_EQ(c.getWindowLength(), 4.0f);
    // Halfway between (0, 1) and (0.5, 0.25): (1 + 0.25) / 2 = 0.625.
    EXPECT_NEAR(c.getValueAt(0.25f, false), 0.625f, 1e-6f);

    juce::ValueTree saved("curve");
    // Saving into a tree that is already in use must drop its old children.
    saved.appendChild(juce::ValueTree("stale"), nullptr);
    c.saveScene(saved);
    EXPECT_EQ((int) saved[Curve::numPtsId], 3);
    EXPECT_FALSE(saved.getChildWithName("stale").isValid());
    Curve copy;
    copy.loadScene(saved);
    for (float x : { 0.1f, 0.4f, 0.8f })
        EXPECT_EQ(copy.getValueAt(x, false), c.getValueAt(x, false));

    // The count says one node but there is no child to describe it, so the three nodes shrink to
    // the first, which keeps its position.
    juce::ValueTree one("curve");
    one.setProperty(Curve::numPtsId, 1, nullptr);
    copy.loadScene(one);
    ASSERT_EQ(copy.getNumNodes(), 1);
    EXPECT_EQ(copy.getNode(0).x, 0.0f) << "the first node stays";
}

TEST(CurveTest, DamagedScenesStayBoundedAndFinite)
{
    juce::ValueTree scene("curve");
    // The count must be capped before nodes are made for it, and the single child present has
    // unusable coordinates.
    scene.setProperty(Curve::numPtsId, 2000000000, nullptr);
    juce::ValueTree pt("pt0");
    pt.setProperty(Curve::xId, "nan", nullptr);
    pt.setProperty(Curve::yId, std::numeric_limits<double>::infinity(), nullptr);
    scene.appendChild(pt, nullptr);

    Curve c;
    c.loadScene(scene);
    EXPECT_EQ(c.getNumNodes(), Curve::maxNodes);
    for (float x : { -1.0f, 0.0f, 0.3f, 2.0f })
        EXPECT_TRUE(std::isfinite(c.getValueAt(x, false)));

    // A negative count loads as an empty curve, which reads as 0.
    scene.setProperty(Curve::numPtsId, -5, nullptr);
    c.loadScene(scene);
    EXPECT_EQ(c.getNumNodes(), 0);
    EXPECT_EQ(c.getValueAt(0.5f, false), 0.0f);
}

TEST(CurveTest, AudioThreadNeverWaitsForAnEditAndKeepsItsLastValue)
{
    Curve c;
    // This read leaves 0.25 behind as the last value, which the other thread gets back below.
    EXPECT_NEAR(c.getValueAt(0.25f, false), 0.25f, 1e-6f);

    // The lock is re-entrant, so only a read from another thread finds it taken.
    const juce::ScopedLock painter(c.getLock());
    std::atomic<float> fromOtherThread { -1.0f };
    std::atomic<bool> readerLocked { true };
    std::thread audio([&] {
        fromOtherThread = c.getValueAt(0.9f, false);
        Curve::BlockReader reader(c);
        readerLocked = reader.isReading();
    });
    // The lock is still held here: a reader that waited for it would keep this join from ever
    // returning.
    audio.join();
    EXPECT_NEAR(fromOtherThread.load(), 0.25f, 1e-6f);
    EXPECT_FALSE(readerLocked.load());
}

TEST(CurveTest, EvaluationWhileAnEditorDeletesNodesReadsOnlyLiveNodes)
{
    Curve c;
    std::atomic<bool> stop { false };
    std::atomic<int> badValues { 0 };
    std::thread audio([&] {
        while (! stop)
        {
            Curve::BlockReader reader(c);
            for (int i = 0; i < 64; ++i)
            {
                const float v = reader.valueAt((float) i / 63.0f);
                // Written as a negated range test so that NaN, which fails every comparison, is
                // counted too.
                if (! (v >= 0.0f && v <= 1.0f))
                    ++badValues;
            }
            if (! (c.getValueAt(0.5f, true) >= 0.0f))
                ++badValues;
        }
    });

    juce::Random rng(7);
    for (int round = 0; round < 2000; ++round)
    {
        {
            // Removing a node while a reader is inside the list would leave it with a dead
            // pointer, so each edit holds the lock.
            const juce::ScopedLock sl(c.getLock());
            auto& nodes = c.getNodes();
            if (nodes.size() > 0 && rng.nextBool())
                nodes.remove(rng.nextInt(nodes.size()));
            else
                nodes.add(new Curve::ControlNode(rng.nextFloat(), rng.nextFloat()));
        }
        // Refreshing only every 50th round lets the reader also meet nodes just added, with their
        // x in no order.
        if (round % 50 == 0)
            c.refreshCurve(0.0f, 1.0f);
    }
    // The thread has to end before the count is final and before the curve it reads is destroyed.
    stop = true;
    audio.join();
    EXPECT_EQ(badValues.load(), 0);
}
