/*
 * Checks the crossfader's curve graph: the attenuation formula, the two drawn curves, the drag
 * that edits curve and offset, and the band at the fader's position. Each test sets or reads
 * parameters of a turntable manager; the drawing is judged by finding the curves' hues, or the
 * brightest column, in a painted image. The last test destroys a graph while a change message is
 * still on its way.
 */
#include "turntable/deck/TurntableManager.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/turntable/CrossfaderCurveGraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
// The manager is declared before the graph that points at its parameters, so it is built first and
// destroyed last. The constructor sets every value the pictures depend on.
struct Graph
{
    Graph()
    {
        graph.setSize(145, 40);
        manager.getCrossfadeOffset().setParamValue(0.0f);
        manager.getCrossfadeCurve().setParamValue(1.0f);
        manager.getCrossfade().setParamValue(0.0f);
    }
    // Undoes the inversion a test may have left on; the manager still exists while this body runs.
    ~Graph() { manager.getCrossfade().setInverted(false); }

    juce::Image picture(juce::Colour under = juce::Colours::transparentBlack)
    {
        juce::Image image(juce::Image::ARGB, 145, 40, true);
        juce::Graphics g(image);
        g.fillAll(under);
        graph.paint(g);
        return image;
    }
    void drag(float dx, float dy)
    {
        const juce::Point<float> from(10.0f, 10.0f);
        graph.mouseDown(ToolkitEvents::at(graph, from));
        // The press position is passed along with the drag, so the graph sees a distance of
        // exactly (dx, dy).
        graph.mouseDrag(
            ToolkitEvents::at(graph, from + juce::Point<float>(dx, dy), juce::ModifierKeys::leftButtonModifier, from));
    }

    TurntableManager manager;
    CrossfaderCurveGraph graph { &manager.getCrossfade(), &manager.getCrossfadeCurve(), &manager.getCrossfadeOffset() };
};

float hueDistance(juce::Colour a, juce::Colour b)
{
    // Hue is a circle from 0 to 1, so 0.95 and 0.05 are 0.1 apart, not 0.9.
    const float d = std::abs(a.getHue() - b.getHue());
    return juce::jmin(d, 1.0f - d);
}

// Whether a pixel of the column x in the rows [from, to) is drawn in (nearly) the hue of c.
bool hasHue(const juce::Image& image, int x, int from, int to, juce::Colour c)
{
    for (int y = from; y < to; ++y)
    {
        // Faint pixels at the edge of a stroke are left out, since only those with an alpha above
        // 120 count.
        const auto px = image.getPixelAt(x, y);
        if (px.getAlpha() > 120 && hueDistance(px, c) < 0.1f)
            return true;
    }
    return false;
}
} // namespace

TEST(CrossfaderCurveGraph, CurvesFollowTheOffsetAndTheExponent)
{
    struct Case
    {
        float x, w, fallStart, exponent, expected;
    };
    // The value is ((x - fallStart) / (w - fallStart)) to the power of the exponent, and 0 before
    // fallStart: 36.25 / 72.5 = 0.5, squared 0.25. With fallStart equal to w there is no range to
    // divide by, and the result is 0.
    for (const auto& c : { Case { 72.5f, 145.0f, 0.0f, 1.0f, 0.5f }, Case { 145.0f, 145.0f, 0.0f, 3.0f, 1.0f },
                           Case { 60.0f, 145.0f, 72.5f, 1.0f, 0.0f }, Case { 108.75f, 145.0f, 72.5f, 1.0f, 0.5f },
                           Case { 108.75f, 145.0f, 72.5f, 2.0f, 0.25f }, Case { 145.0f, 145.0f, 145.0f, 1.0f, 0.0f } })
        EXPECT_NEAR(CrossfaderCurveGraph::attenuation(c.x, c.w, c.fallStart, c.exponent), c.expected, 1e-5f)
            << c.x << " " << c.fallStart << " " << c.exponent;

    Graph g;
    const auto [cA, cB] = g.graph.curveColours();
    // The tolerance in hasHue is 0.1 as well; with closer colours one curve could pass for the
    // other.
    ASSERT_GT(hueDistance(cA, cB), 0.1f);
    auto image = g.picture();
    // Offset 0, curve 1: A falls from the top left, B rises from the bottom left.
    EXPECT_TRUE(hasHue(image, 36, 9, 13, cA));
    // Column 36 is a quarter of the width, so A has fallen to about row 10 of 40 and B has risen
    // to about row 30. Column 108, at three quarters, is the mirror image.
    EXPECT_TRUE(hasHue(image, 36, 29, 33, cB));
    EXPECT_TRUE(hasHue(image, 108, 29, 33, cA));
    EXPECT_TRUE(hasHue(image, 108, 9, 13, cB));

    // With offset 0.5 the fall of A begins at the middle, so column 108 is halfway down it, near
    // row 20.
    g.manager.getCrossfadeOffset().setParamValue(0.5f);
    image = g.picture();
    EXPECT_TRUE(hasHue(image, 36, 0, 3, cA)) << "A stays at the top over the left half";
    EXPECT_TRUE(hasHue(image, 108, 19, 23, cA));
}

TEST(CrossfaderCurveGraph, DragDistancesSetCurveAndOffset)
{
    struct Case
    {
        float dx, dy, curve, offset;
    };
    // The cases fit |dy| / 50 limited to 1 .. 6 for the curve, and |dx| / 500 up to 1 for the
    // offset: 150 gives 3, 400 stops at 6 and 250 gives 0.5. The direction of the drag does not
    // matter.
    for (const auto& c : { Case { 0, 10, 1.0f, 0.0f }, Case { 0, -10, 1.0f, 0.0f }, Case { 0, 150, 3.0f, 0.0f },
                           Case { 0, -150, 3.0f, 0.0f }, Case { 0, 400, 6.0f, 0.0f }, Case { 250, 0, 1.0f, 0.5f },
                           Case { -250, 15, 1.0f, 0.5f }, Case { 800, 0, 1.0f, 1.0f } })
    {
        Graph g;
        g.drag(c.dx, c.dy);
        EXPECT_FLOAT_EQ(g.manager.getCrossfadeCurve().getParamValue(), c.curve) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(g.manager.getCrossfadeOffset().getParamValue(), c.offset) << c.dx << "," << c.dy;
    }
}

TEST(CrossfaderCurveGraph, InvertedFaderSwapsColoursAndKeepsTheBandAtTheRawPosition)
{
    Graph g;
    // A steep curve keeps A near the top until close to the right edge, so it crosses row 30 at
    // about column 138, well away from the band at 0.25 * 145 = 36.
    g.manager.getCrossfadeCurve().setParamValue(6.0f);
    g.manager.getCrossfade().setParamValue(0.25f);
    auto brightestColumn = [&] {
        const auto image = g.picture(juce::Colours::black);
        int best = 0;
        float bestBrightness = -1.0f;
        for (int x = 3; x < 142; ++x)
            if (const auto b = image.getPixelAt(x, 30).getBrightness(); b > bestBrightness)
            {
                bestBrightness = b;
                best = x;
            }
        return best;
    };
    const auto plain = g.graph.curveColours();
    EXPECT_NEAR(brightestColumn(), 36, 3);

    g.manager.getCrossfade().setInverted(true);
    ASSERT_EQ(g.manager.getCrossfade().getParamValue(), 0.25f) << "the raw position";
    const auto inverted = g.graph.curveColours();
    EXPECT_EQ(inverted.first, plain.second);
    EXPECT_EQ(inverted.second, plain.first);
    // The colours have changed places, but the band has not moved to the mirrored column 108.
    EXPECT_NEAR(brightestColumn(), 36, 3);
}

TEST(CrossfaderCurveGraph, ChangesRepaintLaterAndNeverAfterTheGraphIsGone)
{
    TurntableManager manager;
    auto graph = std::make_unique<CrossfaderCurveGraph>(&manager);
    EXPECT_EQ(graph->getManager(), &manager);
    manager.getCrossfadeCurve().setParamValue(2.0f);
    manager.getCrossfadeCurve().sendSynchronousChangeMessage();
    // A change broadcast from another thread: its post must outlive nothing it refers to.
    std::thread([&manager] { manager.getCrossfadeOffset().sendChangeMessage(); }).join();
    // The thread has been joined, so its message is already posted but not yet delivered when the
    // graph goes; the dispatch loop below then delivers it.
    graph.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(manager.getCrossfadeCurve().getParamValue(), 2.0f);
}
