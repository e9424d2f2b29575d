// The Lumetra curve editor on its own at 300 x 300: where levels lie, and what each edit does to the nodes
// and to the gain the processor asks for.
#include "effects/dynamics/LumetraAP.h"
#include "support/MessagePump.h"
#include "ui/effects/dynamics/CurveGraph.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using ToolkitEvents::at;

// Gives each test a new processor and a 300 x 300 graph over it, with helpers that send mouse
// events and read bank A. The graph works on the processor's curve, so it is declared last and
// destroyed first.
struct CurveGraphFixture : ::testing::Test
{
    void SetUp() override
    {
        lumetra = std::make_unique<LumetraAP>();
        graph = std::make_unique<CurveGraph>(lumetra.get());
        graph->setSize(300, 300);
    }

    Curve& bankA() { return lumetra->getCurve(0); }
    int numNodes() { return bankA().getNumNodes(); }
    // Returns a copy, which stays valid when the curve is edited or sorted afterwards. Tests that
    // go through getNodes() reach the real nodes and hold the curve's lock while they do.
    Curve::ControlNode node(int i) { return bankA().getNode(i); }
    juce::Point<float> pixelOf(int i) { return { graph->get_control_x(i), graph->get_control_y(i) }; }
    // The gain the processor asks for at -30 dB, where every edit below shows.
    float gainAtMinus30() { return lumetra->getGainTargetFor(juce::Decibels::decibelsToGain(-30.0f), 0.0f); }

    void press(juce::Point<float> p) { graph->mouseDown(at(*graph, p)); }
    // The press point travels with the event as its mouse-down position; it doesn't call
    // mouseDown, so a press has to come first.
    void dragTo(juce::Point<float> from, juce::Point<float> to) { graph->mouseDrag(at(*graph, to, {}, from)); }
    // The two presses of a double-click and the double-click itself, as JUCE sends them.
    void doubleClick(juce::Point<float> p)
    {
        press(p);
        graph->mouseUp(at(*graph, p));
        press(p);
        graph->mouseDoubleClick(at(*graph, p, juce::ModifierKeys::leftButtonModifier, std::nullopt, 2));
        graph->mouseUp(at(*graph, p));
    }

    std::unique_ptr<LumetraAP> lumetra;
    std::unique_ptr<CurveGraph> graph;
};
} // namespace

TEST_F(CurveGraphFixture, LevelsMapToPixelsAndBackAndNodesAreHitWithinTenPixels)
{
    EXPECT_FLOAT_EQ(graph->inputToX(0.0f), 300.0f);
    EXPECT_FLOAT_EQ(graph->outputToY(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(graph->inputToX(-60.0f), 0.0f);
    EXPECT_FLOAT_EQ(graph->outputToY(-60.0f), 300.0f);
    // The axis isn't even in dB: an even one would put -20 dB at 200, but it lies at about 156,
    // which leaves the loud part more room.
    EXPECT_NEAR(graph->inputToX(-20.0f), 155.8f, 0.05f);
    EXPECT_FLOAT_EQ(graph->inputToX(-80.0f), 0.0f) << "below the axis is its end";

    for (float px : { 0.0f, 17.0f, 150.0f, 299.0f })
    {
        // Node coordinates run from 0 at -60 dB to 1 at 0 dB, evenly in dB, so 0.5 is -30 dB. Only
        // the pixel scale is uneven, and going there and back must return to the same pixel.
        const float db = 60.0f * graph->xToNodeX(px) - 60.0f;
        EXPECT_NEAR(graph->inputToX(db), px, 1.0f) << px;
        const float dbOut = 60.0f * graph->yToNodeY(px) - 60.0f;
        EXPECT_NEAR(graph->outputToY(dbOut), px, 1.0f) << px;
    }

    // The -60 dB node lies on whole pixels, (0, 300).
    const juce::ScopedLock sl(bankA().getLock());
    const auto* corner = bankA().getNodes()[0];
    // The reach is measured along each axis and not as a distance: (10, 290) is 10 away both ways,
    // about 14 in a straight line, and still hits, while 11 along one axis misses.
    for (const auto& [p, hit] :
         { std::pair { juce::Point<int>(10, 300), true }, std::pair { juce::Point<int>(10, 290), true },
           std::pair { juce::Point<int>(11, 300), false }, std::pair { juce::Point<int>(0, 289), false } })
        EXPECT_EQ(graph->nodeAt(p) == corner, hit) << p.toString();
}

TEST_F(CurveGraphFixture, ADoubleClickAddsANodeOnEmptySpaceAndDeletesTheNodeItHits)
{
    const float before = gainAtMinus30();
    const juce::Point<float> empty(graph->inputToX(-30.0f), graph->outputToY(-6.0f));
    doubleClick(empty);
    ASSERT_EQ(numNodes(), 4);
    const auto* selected = graph->getSelectedNode();
    ASSERT_NE(selected, nullptr);
    EXPECT_FALSE(selected->active);
    // A new node starts with its bend in the middle, 0.5 both ways.
    EXPECT_EQ(selected->curve_x, 0.5f);
    EXPECT_EQ(selected->curve_y, 0.5f);
    EXPECT_EQ(selected->curveType, 1);
    EXPECT_NEAR(60.0f * selected->x - 60.0f, -30.0f, 0.5f);
    EXPECT_NEAR(60.0f * selected->y - 60.0f, -6.0f, 0.5f);
    // -30 dB in and -6 dB out ask for a gain of -6 - (-30) = 24 dB.
    EXPECT_NEAR(gainAtMinus30(), 24.0f, 0.5f) << "the table follows the new node";
    EXPECT_NE(gainAtMinus30(), before);

    // The same point now lies on the node just added, so this double-click deletes it. The
    // selection must go with it, since it points to that node, and the gain returns to its first
    // value.
    doubleClick(empty);
    EXPECT_EQ(numNodes(), 3);
    EXPECT_EQ(graph->getSelectedNode(), nullptr);
    EXPECT_NEAR(gainAtMinus30(), before, 1.0e-4f);
}

TEST_F(CurveGraphFixture, DraggingANodeClampsToTheAxesAndReSortsPastANeighbour)
{
    const auto middle = pixelOf(1);
    press(middle);
    ASSERT_NE(graph->getSelectedNode(), nullptr);
    // Kept as a pointer to show that sorting changes the order of the nodes but not their
    // identity: the selection must still be this node after each drag.
    const auto* dragged = graph->getSelectedNode();

    dragTo(middle, { -50.0f, -50.0f });
    EXPECT_EQ(node(0).x, 0.0f);
    EXPECT_EQ(graph->getSelectedNode(), dragged);
    {
        const juce::ScopedLock sl(bankA().getLock());
        EXPECT_FLOAT_EQ(dragged->x, 0.0f) << "-60 dB in";
        EXPECT_FLOAT_EQ(dragged->y, 1.0f) << "0 dB out";
    }
    dragTo(middle, { 400.0f, 400.0f });
    {
        const juce::ScopedLock sl(bankA().getLock());
        EXPECT_FLOAT_EQ(dragged->x, 1.0f);
        EXPECT_FLOAT_EQ(dragged->y, 0.0f);
    }

    // Dragged from -40 to -30 dB in, past a node added at -35 dB: the list is in order again.
    dragTo(middle, middle);
    // The first node is back at its starting place, -40 dB in, so this new one at -35 dB stands
    // between it and the target at -30 dB.
    doubleClick({ graph->inputToX(-35.0f), graph->outputToY(-30.0f) });
    press(middle);
    const float gainBefore = gainAtMinus30();
    dragTo(middle, { graph->inputToX(-30.0f), graph->outputToY(-10.0f) });
    ASSERT_EQ(numNodes(), 4);
    for (int i = 1; i < numNodes(); ++i)
        EXPECT_LE(node(i - 1).x, node(i).x);
    // The order is now -60, -35, -30 and 0 dB, so the dragged node has moved from index 1 to index
    // 2.
    EXPECT_NEAR(60.0f * node(2).x - 60.0f, -30.0f, 0.5f);
    EXPECT_NE(gainAtMinus30(), gainBefore);
}

TEST_F(CurveGraphFixture, ADragBetweenNodesBendsTheSegmentAndAFlatSegmentStaysFinite)
{
    // Between the middle node and the 0 dB node, away from both.
    const auto a = pixelOf(1), b = pixelOf(2);
    const juce::Point<float> down((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
    press(down);
    ASSERT_EQ(graph->getSelectedNode(), nullptr);
    const float gainBefore = gainAtMinus30();
    for (float my : { a.y + 0.25f * (b.y - a.y), a.y - 30.0f, b.y + 30.0f })
    {
        // Rounded to a whole pixel so that the event and the expected value are worked out from
        // the same height.
        const float y = std::round(my);
        dragTo(down, { down.x, y });
        // The bend is the pointer's share of the way from the left node's height to the right
        // node's, kept within 0 to 1. A quarter of the way down the list of heights from a to b
        // gives 0.25, whichever of the two is higher on screen.
        const float expected = juce::jlimit(0.0f, 1.0f, (y - a.y) / (b.y - a.y));
        // A segment's bend is stored in the node at its left end, hence index 1 for the segment
        // between nodes 1 and 2.
        EXPECT_NEAR(node(1).curve_y, expected, 1.0e-5f) << my;
        EXPECT_EQ(node(1).curve_x, 0.5f);
    }
    EXPECT_NE(gainAtMinus30(), gainBefore);

    {
        const juce::ScopedLock sl(bankA().getLock());
        // With equal heights, the share used above would divide by zero, so a drag has to leave
        // the bend as it was.
        bankA().getNodes()[2]->y = bankA().getNodes()[1]->y;
    }
    // The nodes were changed directly and not through the graph, so the drawn curve has to be
    // brought up to date by hand.
    graph->refreshCurve();
    const float bend = node(1).curve_y;
    press(down);
    dragTo(down, { down.x, down.y + 40.0f });
    EXPECT_TRUE(std::isfinite(node(1).curve_y));
    EXPECT_EQ(node(1).curve_y, bend);
}

TEST_F(CurveGraphFixture, DeleteAndBackspaceRemoveTheSelectedNodeAndEveryKeyIsConsumed)
{
    // The second round goes on with the curve the first one left: three nodes become two, then
    // one. In that round index 1 is the node that used to be last.
    for (int code : { juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
    {
        const int before = numNodes();
        const float gainBefore = gainAtMinus30();
        press(pixelOf(1));
        ASSERT_NE(graph->getSelectedNode(), nullptr);
        EXPECT_TRUE(graph->keyPressed(juce::KeyPress(code), graph.get()));
        EXPECT_EQ(numNodes(), before - 1) << code;
        EXPECT_EQ(graph->getSelectedNode(), nullptr);
        EXPECT_NE(gainAtMinus30(), gainBefore);

        // Returning true stops JUCE from offering the key to parent components, so a delete with
        // nothing selected must not reach the rest of the editor.
        EXPECT_TRUE(graph->keyPressed(juce::KeyPress(code), graph.get())) << "consumed with nothing selected";
        EXPECT_EQ(numNodes(), before - 1);
    }
    EXPECT_TRUE(graph->keyPressed(juce::KeyPress('a'), graph.get()));
}

TEST_F(CurveGraphFixture, ASceneLoadDropsTheSelectionAndRedrawsTheLoadedCurve)
{
    press(pixelOf(1));
    ASSERT_NE(graph->getSelectedNode(), nullptr);

    juce::ValueTree scene("scene");
    lumetra->saveScene(scene);
    // The saved scene is cut to two points and the second is moved to 0 dB in and -10 dB out, so
    // the loaded curve differs from the one on screen in a way its last point shows.
    scene.setProperty("numCntlPoints", 2, nullptr);
    scene.getChildWithName("cntl1").getChildWithName("out_dB").setProperty("value", -10.0, nullptr);
    scene.getChildWithName("cntl1").getChildWithName("in_dB").setProperty("value", 0.0, nullptr);
    lumetra->loadScene(scene);
    // The graph hears of the load through the message loop, so the test pumps until the selection
    // is dropped instead of checking at once.
    ASSERT_TRUE(pumpMessagesUntil([&] { return graph->getSelectedNode() == nullptr; }));
    // The curve now ends at -10 dB out.
    ASSERT_FALSE(graph->getCurvePoints().empty());
    EXPECT_NEAR(graph->getCurvePoints().back().y, graph->outputToY(-10.0f), 1.0f);

    // The old node is gone: a drag now bends, and a delete key deletes nothing.
    dragTo(pixelOf(1), { 100.0f, 100.0f });
    graph->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey), graph.get());
    EXPECT_EQ(numNodes(), 2);
}

TEST_F(CurveGraphFixture, TheMorphPathShowsOnlyStrictlyBetweenTheBanks)
{
    auto& morph = *lumetra->getMidiParam(LumetraAP::morphIndex);
    {
        const juce::ScopedLock sl(lumetra->getCurve(1).getLock());
        // 60 * 0.333 - 60 is about -40 dB out, which sets bank B's middle node about 20 dB under
        // bank A's.
        lumetra->getCurve(1).getNodes()[1]->y = 0.333f;
    }
    // Writing to a node doesn't update the table computed from it, so bank B's has to be rebuilt
    // before the blend is drawn.
    lumetra->rebuildResponseLUT(1);
    const auto morphPathAt = [&](float value, bool enabled) {
        morph.setParamValue(value);
        morph.setEnabled(enabled);
        // A new graph for each call keeps a path from an earlier setting from being taken for the
        // current one. The path is returned by value, as the graph ends with the call.
        CurveGraph fresh(lumetra.get());
        fresh.setSize(300, 300);
        juce::Image image(juce::Image::ARGB, 300, 300, true);
        juce::Graphics g(image);
        fresh.paintMorphPath(g);
        return fresh.getMorphPath();
    };

    const auto half = morphPathAt(50.0f, true);
    ASSERT_FALSE(half.isEmpty());
    // At -40 dB in the blend lies halfway (in dB) between bank A's -20 and bank B's -40 dB out.
    const float x = graph->inputToX(-40.0f);
    juce::Path::Iterator it(half);
    float crossing = -1.0f;
    juce::Point<float> last;
    bool started = false;
    // Looks for the line that spans x and interpolates its height there. Asking for p.x > last.x
    // keeps vertical steps out of the division, and if no line spans x, crossing stays at -1 and
    // the check below fails.
    while (it.next())
    {
        const juce::Point<float> p(it.x1, it.y1);
        if (it.elementType == juce::Path::Iterator::lineTo && started && last.x <= x && p.x >= x && p.x > last.x)
            crossing = last.y + (p.y - last.y) * (x - last.x) / (p.x - last.x);
        started = true;
        last = p;
    }
    EXPECT_NEAR(crossing, graph->outputToY(-30.0f), 2.0f);

    // At either end one bank alone applies, and a disabled morph blends nothing, so each of the
    // three leaves the path empty.
    EXPECT_TRUE(morphPathAt(0.0f, true).isEmpty());
    EXPECT_TRUE(morphPathAt(100.0f, true).isEmpty());
    EXPECT_TRUE(morphPathAt(50.0f, false).isEmpty());
}

TEST(CurveGraphPaint, EveryStateAndSizePaintsWithAFiniteSingleDot)
{
    LumetraAP lumetra;
    for (int size : { 0, 29, 300 })
        for (bool withData : { false, true })
        {
            CurveGraph graph(&lumetra);
            graph.setSize(size, size);
            if (withData)
            {
                // Linear levels, not dB: 0.01 is -40 dB and 0.1 is -20 dB, the values the dot is
                // checked against below.
                const float in = 0.01f, out = 0.1f;
                lumetra.curveInQueue->writeTo(&in, 1);
                lumetra.curveOutQueue->writeTo(&out, 1);
            }
            // The graph may be 0 x 0 but a JUCE image needs at least one pixel each way, so the
            // image alone is held to 1.
            juce::Image image(juce::Image::ARGB, juce::jmax(1, size), juce::jmax(1, size), true);
            juce::Graphics g(image);
            graph.paint(g);
            if (withData && size == 300)
            {
                ASSERT_TRUE(graph.hasTrail());
                EXPECT_NEAR(graph.getNewestDot().x, graph.inputToX(-40.0f), 0.01f);
                EXPECT_NEAR(graph.getNewestDot().y, graph.outputToY(-20.0f), 0.01f);
                const auto dot = graph.getTrailImage().getPixelAt((int) graph.getNewestDot().x,
                                                                  (int) graph.getNewestDot().y);
                EXPECT_GT(dot.getAlpha(), 0) << "a single pair draws a visible dot";
                // Bins run from loud to quiet: a level position of 1 gives bin 0 and a position of
                // 0 gives bin 59. With a single pair its bin is the fullest, so it reads 1.
                EXPECT_EQ(graph.getInputHistogram((int) std::floor((1.0f - CurveGraph::levelPosition(-40.0f)) * 59.0f)),
                          1.0f);
            }
        }
}
