// The curve editor's mouse gestures, through a real window's peer: adding, moving, bending, selecting and
// deleting nodes as a user does.
#include "ui/modulation/CurveEditorFixture.h"

namespace
{
using P = juce::Point<int>;

// Gives the selection checks a typed vector: a bare braced list can't be deduced by EXPECT_EQ, and
// its commas would split the macro's arguments.
std::vector<int> indexes(std::initializer_list<int> list) { return list; }
} // namespace

class CurveEditorGestures : public CurveEditorFixture
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so no gesture is sent
        // without a window.
        if (! show())
            GTEST_SKIP() << "no display";
    }

    // Three nodes at (20, 80), (100, 20) and (180, 80) on screen; segment 0's middle is (60, 50).
    void threeNodes() { setNodes({ { 0.1f, 0.2f }, { 0.5f, 0.8f }, { 0.9f, 0.2f } }); }
};

TEST_F(CurveEditorGestures, ADoubleClickAddsASelectedNodeThatDragsFromItsPressPoint)
{
    // The curve starts with two nodes, so the third, at x 100 / 200 = 0.5, sorts in between them
    // and gets index 1.
    doubleClick({ 100, 50 });
    ASSERT_EQ(curve().getNumNodes(), 3);
    const auto added = node(1);
    EXPECT_FLOAT_EQ(added.x, 0.5f);
    EXPECT_FLOAT_EQ(added.y, 0.5f);
    EXPECT_EQ(added.curveType, 1);
    EXPECT_EQ(selected(), indexes({ 1 }));
    EXPECT_EQ(editor.getLastPressPoint(), juce::Point<float>(-1.0f, -1.0f));

    juce::ValueTree scene("mod");
    source->saveScene(scene);
    const auto stored = scene.getChildWithName("curve");
    EXPECT_EQ((int) stored["numPts"], 3);
    EXPECT_FLOAT_EQ((float) stored.getChildWithName("pt1")["x"], 0.5f);
    EXPECT_FLOAT_EQ((float) stored.getChildWithName("pt1")["y"], 0.5f);

    // One drag: each step places the node from where it was at the press.
    const auto moving = [this] { return node(editor.getSelectedIndexes().getFirst()); };
    press({ 100, 50 });
    dragTo({ 150, 20 });
    EXPECT_FLOAT_EQ(moving().x, 0.75f);
    EXPECT_FLOAT_EQ(moving().y, 0.8f);
    // Unpinned this would be x 400 / 200 = 2 and y 1 - (-100 / 100) = 2; both stop at 1.
    dragTo({ 400, -100 });
    EXPECT_FLOAT_EQ(moving().x, 1.0f) << "pinned to the editor's edge";
    EXPECT_FLOAT_EQ(moving().y, 1.0f);
    dragTo({ 100, 50 });
    // Compared without tolerance: a drag that added up its steps could come back with a rounding
    // error or with the pinned overshoot still in it.
    EXPECT_EQ(moving().x, 0.5f) << "exactly back";
    EXPECT_EQ(moving().y, 0.5f);
    release({ 100, 50 });
    EXPECT_EQ(curve().getNumNodes(), 3);
}

TEST_F(CurveEditorGestures, ADragOnASegmentBendsItUnlessAGroupIsSelectedWhichItMoves)
{
    threeNodes();
    click({ 180, 80 });
    ASSERT_EQ(selected(), indexes({ 2 }));
    drag({ 60, 50 }, { 70, 30 });
    EXPECT_TRUE(editor.getSelectedIndexes().isEmpty()) << "the press off the nodes let go of the single node";
    // Node 0 holds the bend of the segment to its right, as fractions of that segment's span: 50
    // of 80 px across is 0.625, and 50 of 60 px up is about 0.833.
    EXPECT_FLOAT_EQ(node(0).curve_x, (70.0f - 20.0f) / 80.0f);
    EXPECT_FLOAT_EQ(node(0).curve_y, (30.0f - 80.0f) / -60.0f);
    EXPECT_FLOAT_EQ(node(0).x, 0.1f) << "a bend moves no node";

    click({ 20, 80 });
    click({ 100, 20 }, true);
    ASSERT_EQ(selected(), indexes({ 0, 1 }));
    // The same press point as the bend above, but with two nodes selected it moves them. The
    // offset of (10, -10) px is +0.05 in x and +0.1 in y, since screen y runs downwards; node 2 is
    // outside the group and stays.
    drag({ 60, 50 }, { 70, 40 });
    EXPECT_EQ(selected(), indexes({ 0, 1 }));
    EXPECT_NEAR(node(0).x, 0.15f, 1e-6f);
    EXPECT_NEAR(node(0).y, 0.3f, 1e-6f);
    EXPECT_NEAR(node(1).x, 0.55f, 1e-6f);
    EXPECT_NEAR(node(1).y, 0.9f, 1e-6f);
    EXPECT_FLOAT_EQ(node(2).x, 0.9f);
}

TEST_F(CurveEditorGestures, ShiftTogglesAndAStillClickOnAGroupMemberSelectsItAlone)
{
    threeNodes();
    click({ 100, 20 });
    click({ 180, 80 }, true);
    EXPECT_EQ(selected(), indexes({ 1, 2 }));
    click({ 180, 80 }, true);
    EXPECT_EQ(selected(), indexes({ 1 }));

    click({ 20, 80 }, true);
    ASSERT_EQ(selected(), indexes({ 1, 0 })) << "in the order of selection";
    // A plain press on a member can't drop the group at once, since it may begin a group move; a
    // release in place is what narrows the selection to node 0.
    click({ 20, 80 });
    EXPECT_EQ(selected(), indexes({ 0 })) << "released without moving";

    click({ 100, 20 }, true);
    ASSERT_EQ(selected(), indexes({ 0, 1 }));
    click({ 100, 20 }, true);
    EXPECT_EQ(selected(), indexes({ 0 })) << "the shift press toggled it; the release changed nothing";
}

TEST_F(CurveEditorGestures, ARubberBandFromEmptySpaceSelectsExactlyTheNodesInside)
{
    threeNodes();
    click({ 20, 80 });
    press({ 100, 90 });
    dragTo({ 150, 50 });
    dragTo({ 190, 10 });
    EXPECT_TRUE(editor.isLassoActive());
    // The band is dragged upwards from its press, so the corners are put in order: top 10, height
    // 90 - 10 = 80. Node 1 at x 100 lies right on the left edge and still counts as inside.
    EXPECT_EQ(editor.getLassoRectangle(), juce::Rectangle<float>(100.0f, 10.0f, 90.0f, 80.0f));
    release({ 190, 10 });
    EXPECT_FALSE(editor.isLassoActive());
    EXPECT_EQ(selected(), indexes({ 1, 2 })) << "the earlier selection is dropped";

    // Only a press clear of every node and of every segment by more than 12 px starts one. Segment 1 runs
    // from (100, 20) to (180, 80): 4/5 of a vertical offset from its middle (140, 50) is the distance to it.
    struct Case
    {
        P pressAt;
        bool band;
    };
    // 14 px below the middle is 11.2 px from the segment, so no band; 16 px is 12.8, so a band.
    // (104, 24) is under 6 px from node 1, and the last case is 11.2 px off on the other side.
    for (const auto& c : { Case { { 140, 50 + 14 }, false }, Case { { 140, 50 + 16 }, true },
                           Case { { 104, 24 }, false }, Case { { 140, 50 - 14 }, false } })
    {
        SCOPED_TRACE(c.pressAt.toString());
        click({ 100, 95 }); // nothing selected
        press(c.pressAt);
        dragTo(c.pressAt + P(30, 20));
        EXPECT_EQ(editor.isLassoActive(), c.band);
        release(c.pressAt + P(30, 20));
        // A drag that starts no band bends a segment or moves a node, so the shape is put back
        // before the next case measures its distances.
        threeNodes();
    }
}

TEST_F(CurveEditorGestures, ANodeMovedPastItsNeighbourIsSortedInAndStaysSelected)
{
    threeNodes();
    // Node 0 goes from x 0.1 to 150 / 200 = 0.75, past the node at 0.5, and so becomes node 1. The
    // selection has to be renumbered with it, or it would point at the neighbour.
    drag({ 20, 80 }, { 150, 80 });
    EXPECT_FLOAT_EQ(node(0).x, 0.5f);
    EXPECT_FLOAT_EQ(node(1).x, 0.75f);
    EXPECT_EQ(selected(), indexes({ 1 }));
}

TEST_F(CurveEditorGestures, DoubleClickingEveryNodeLeavesACurveThatReadsZero)
{
    threeNodes();
    // Deleting a node leaves the others in place, so the three positions hold throughout. The
    // middle node goes first, then both ends, down to a curve without nodes.
    for (const auto at : { P(100, 20), P(20, 80), P(180, 80) })
        doubleClick(at);
    EXPECT_EQ(curve().getNumNodes(), 0);
    EXPECT_TRUE(editor.getSelectedIndexes().isEmpty());
    EXPECT_EQ(curve().getValueAt(0.5f, false), 0.0f);
    // Lets the window paint the empty curve through its message loop.
    editor.repaint();
    PeerMouse::pump(30);
}
