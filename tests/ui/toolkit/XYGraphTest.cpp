/*
 * Checks the two-axis graph and the pad: mouse positions become parameter values, and parameter
 * values become dots, link and trail. A subclass that fills its frames with red and counts them
 * shows when the graph draws a new frame and which image it displays. Modulation is fed in through
 * the parameter value objects, either as one committed value or as a ring of recorded offsets, and
 * is read back as coordinates or pixels.
 */
#include "framework/plugin/TestPlugin.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/toolkit/XY.h"
#include "ui/toolkit/XY_Graph.h"

#include <gtest/gtest.h>

namespace
{
// A graph whose frames are a flat colour, counted.
struct TestGraph : XY_Graph
{
    using XY_Graph::XY_Graph;
    // Fills the drawing image with red, so that a test can tell a fresh frame from an image it
    // painted itself.
    void refreshGraph() override
    {
        ++frames;
        getDrawingImage().clear(getDrawingImage().getBounds(), juce::Colours::red);
    }
    int frames = 0;
};

juce::NormalisableRange<float> unit() { return { 0.0f, 1.0f }; }

// Paints only the canvas, into a software image whose pixels can be read back directly.
juce::Image paintCanvas(XY_Graph& graph)
{
    juce::Image image(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    graph.getCanvas().paint(g);
    return image;
}

// Puts count entries into a value object's ring of modulation offsets, as the audio thread does.
void recordOffsets(ParameterValueObject& v, const std::function<float(int)>& offset, int count)
{
    // The audio-rate flag and the buffer have to be in place before the first block is written.
    v.audioRateFlag = true;
    v.prepareAudioModBuffer();
    // Entries go in as blocks of four, so a count that is not a multiple of four is rounded up;
    // 100 entries take 25 blocks.
    for (int written = 0; written < count; written += 4)
    {
        for (int i = 0; i < 4; ++i)
            v.getAudioModBuffer()[i] = offset(written + i);
        // Every block reuses the first four slots of the buffer, so it is rescaled before it is
        // cleared for the next.
        v.rescaleAudioModArray(4);
        v.clearAudioModBuffer(4);
    }
}

// The parameters are declared before the graph that is linked to them, so they outlive it. At 200
// by 100 one pixel is 0.005 of the x range and 0.01 of the y range.
struct XYGraphTest : ::testing::Test
{
    XYGraphTest()
    {
        graph.linkXY(&x, &y);
        graph.setSize(200, 100);
    }
    RefreshReadiness::ScopedForce ready;
    MidiParam x { "x", unit() }, y { "y", unit() };
    TestGraph graph { nullptr, -1, -1 };
};
} // namespace

TEST_F(XYGraphTest, TheMouseSetsBothAxesInOneGestureEach)
{
    // x is 50 / 200 = 0.25. y counts from the bottom, so 25 of 100 rows down gives 1 - 0.25 =
    // 0.75.
    graph.mouseDown(ToolkitEvents::at(graph, { 50.0f, 25.0f }));
    EXPECT_FLOAT_EQ(x.getValue(), 0.25f);
    EXPECT_FLOAT_EQ(y.getValue(), 0.75f);
    // The drag leaves the graph on both axes: 250 / 200 and 1 + 10 / 100 are both limited to 1.
    graph.mouseDrag(ToolkitEvents::at(graph, { 250.0f, -10.0f }, juce::ModifierKeys::leftButtonModifier,
                                      juce::Point<float>(50.0f, 25.0f)));
    EXPECT_FLOAT_EQ(x.getValue(), 1.0f);
    EXPECT_FLOAT_EQ(y.getValue(), 1.0f);
    graph.mouseUp(ToolkitEvents::at(graph, { 250.0f, -10.0f }));
    // Press, drag and release form a single gesture on each parameter, however many values were
    // set on the way.
    EXPECT_EQ(x.getParam()->getGestureCount(), 1);
    EXPECT_EQ(y.getParam()->getGestureCount(), 1);
    EXPECT_FALSE(x.isGesturing());

    // Without a horizontal parameter the mouse does nothing; without a vertical one only x moves.
    graph.linkXY(nullptr, &y);
    // The bottom left corner would set y to 0, so a y still at 1 proves that the press was
    // ignored.
    graph.mouseDown(ToolkitEvents::at(graph, { 0.0f, 100.0f }));
    EXPECT_FLOAT_EQ(y.getValue(), 1.0f);
    graph.linkXY(&x, nullptr);
    graph.mouseDown(ToolkitEvents::at(graph, { 0.0f, 100.0f }));
    EXPECT_FLOAT_EQ(x.getValue(), 0.0f);
    graph.mouseUp(ToolkitEvents::at(graph, { 0.0f, 100.0f }));
}

TEST_F(XYGraphTest, ASwitchedOffPluginFreezesTheViewOnTheFirstImage)
{
    TestPlugin plugin;
    plugin.getEnabledParam().setParamValue(0.0f);
    graph.linkXY(&plugin, -1, -1);
    graph.linkXY(&x, &y); // rebinding the parameters keeps the plug-in
    graph.getImage(0).clear(graph.getImage(0).getBounds(), juce::Colours::green);
    // Puts the base dot at the centre, (100, 50), the very pixel that is examined below.
    x.setValue(0.5f);
    y.setValue(0.5f);

    juce::Image last;
    for (int i = 0; i < 5; ++i)
        last = paintCanvas(graph);
    // Even a switched-off plug-in gets one frame; the other four paints reuse what is there.
    EXPECT_EQ(graph.frames, 1);
    EXPECT_TRUE(graph.hasDrawnOnce());
    // The first image shows, and no base dot is drawn over its centre.
    const auto centre = last.getPixelAt(100, 50);
    // juce::Colours::green has a green level of 128 and no red or blue, so these bounds rule out
    // both the red frame and a dot on top.
    EXPECT_GT(centre.getGreen(), 100);
    EXPECT_LT(centre.getRed(), 20);
    EXPECT_LT(centre.getBlue(), 20);

    plugin.getEnabledParam().setParamValue(1.0f);
    paintCanvas(graph);
    paintCanvas(graph);
    // One frame from the frozen phase plus one for each of the two paints since the plug-in was
    // switched on.
    EXPECT_EQ(graph.frames, 3);
}

TEST_F(XYGraphTest, ImagesAreCappedAndKeptWhileTheGraphIsTiny)
{
    // Width and height are capped separately, so the images do not keep the graph's 2:1 shape; the
    // canvas still covers all of it.
    graph.setSize(2000, 1000);
    EXPECT_EQ(graph.getImage(0).getBounds(), juce::Rectangle<int>(1280, 720));
    EXPECT_EQ(graph.getImage(1).getBounds(), juce::Rectangle<int>(1280, 720));
    EXPECT_EQ(graph.getCanvas().getBounds(), graph.getLocalBounds());

    // A width of 40 or a height of 10 is enough to keep the old images; at 41 by 11 they follow
    // the size again.
    for (auto size : { juce::Point<int>(40, 100), juce::Point<int>(300, 10) })
    {
        graph.setSize(size.x, size.y);
        EXPECT_EQ(graph.getImage(0).getBounds(), juce::Rectangle<int>(1280, 720)) << size.toString();
    }
    graph.setSize(41, 11);
    EXPECT_EQ(graph.getImage(1).getBounds(), juce::Rectangle<int>(41, 11));
}

TEST_F(XYGraphTest, TheModulatedDotAndItsLinkGrowWithTheDistance)
{
    x.setValue(0.5f);
    y.setValue(0.5f);
    // The cases fit k = (distance - 8) / 8, limited to 0 .. 1: 10 pixels give 0.25, 20 give 1 and
    // 6 give 0. At 10 pixels the modulated dot shows but the line does not yet.
    for (auto [pixels, k, line] : { std::tuple { 10.0f, 0.25f, false }, { 20.0f, 1.0f, true }, { 6.0f, 0.0f, false } })
    {
        // The graph is 200 wide, so dividing by 200 turns pixels into an offset of the normalised
        // value; it has to be committed before the indicators see it.
        x.getParam()->modulationValue = pixels / 200.0f;
        x.getParam()->commitVisualModulation(0);
        const auto in = graph.computeIndicators();
        ASSERT_TRUE(in.has_value());
        EXPECT_NEAR(in->distance, pixels, 1e-3f);
        EXPECT_NEAR(in->k, k, 1e-5f);
        EXPECT_EQ(in->linkLine, line);
        EXPECT_EQ(in->modulatedDot, pixels > 8.0f);
        EXPECT_NEAR(in->linkColour.getFloatAlpha(), 0.33f * k, 0.01f);

        juce::Image image(juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        graph.paint_XY_Indicators(g);
        // The link's midpoint lies between the two dots' rims only when the line is drawn.
        if (line)
        {
            // The dots sit at x = 100 and x = 120, which puts the middle of the link at 110.
            EXPECT_GT(image.getPixelAt(110, 50).getAlpha(), 0);
        }
    }

    graph.linkXY(&x, nullptr);
    EXPECT_FALSE(graph.computeIndicators().has_value());
}

TEST_F(XYGraphTest, OnlyTheNewest48TrailEntriesAreDrawn)
{
    // From the base 0.5, an offset of -0.4 lands at 0.1 * 200 = 20 and an offset of 0.3 at 0.8 *
    // 200 = 160. A wrong choice of entries therefore shows up as a point far to the left.
    x.setValue(0.5f);
    y.setValue(0.5f);
    // The 52 oldest entries sit far left, the newest 48 far right.
    recordOffsets(
        *x.getParam(), [](int i) { return i < 52 ? -0.4f : 0.3f; }, 100);
    EXPECT_EQ(x.getParam()->getVisualRingCounter(), 100);

    int drawn = 0;
    graph.forEachTrailPoint([&](juce::Point<float> p, int, int k) {
        ++drawn;
        EXPECT_EQ(k, 48);
        EXPECT_FLOAT_EQ(p.x, 160.0f);
    });
    EXPECT_EQ(drawn, 48);

    juce::Image image(juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    graph.paint_XY_Indicators(g);
    EXPECT_GT(image.getPixelAt(160, 50).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(20, 50).getAlpha(), 0); // where the 49th newest would be
}

TEST(XYValueRing, ItsCountNeverOverflowsAndKeepsTheRingPosition)
{
    ParameterValueObject v;
    recordOffsets(
        v, [](int i) { return (float) i; }, 4000);
    // The count stays within 64 .. 127 once the ring has filled, yet still locates the newest
    // entry: 4000 leaves a remainder of 32 when divided by 64, as 96 does, and both point to slot
    // 31 for entry 3999.
    const int n = v.getVisualRingCounter();
    EXPECT_GE(n, 64);
    EXPECT_LT(n, 128);
    EXPECT_FLOAT_EQ(v.getVisualRingValue((n - 1) % 64), 3999.0f);
}

TEST(XYPad, ClicksMapWithTheLeftMarginAndTheSlidersFade)
{
    RefreshReadiness::ScopedForce ready;
    XY pad;
    pad.setSize(200, 100);
    EXPECT_EQ(pad.getSliderY().getBounds(), juce::Rectangle<int>(5, 5, 10, 85));
    EXPECT_EQ(pad.getSliderX().getBounds(), juce::Rectangle<int>(15, 85, 180, 10));

    // The click area starts 20 pixels from the left, so x = 20 gives 0.
    pad.mouseDown(ToolkitEvents::at(pad, { 20.0f, 25.0f }));
    EXPECT_FLOAT_EQ(pad.getParamX()->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(pad.getParamY()->getValue(), 0.75f);
    EXPECT_TRUE(pad.isDragging());
    // Off screen the fade ends at once; on screen it runs.
    auto fadingOut = [&](QV_Slider& s) { return pad.getAnimator().isAnimating(&s) || ! s.isVisible(); };
    EXPECT_TRUE(fadingOut(pad.getSliderX()));
    EXPECT_TRUE(fadingOut(pad.getSliderY()));
    pad.mouseDrag(ToolkitEvents::at(pad, { 120.0f, 200.0f }));
    // (120 - 20) / 200 = 0.5; the y position lies below the pad and is limited to 0.
    EXPECT_FLOAT_EQ(pad.getParamX()->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(pad.getParamY()->getValue(), 0.0f);
    pad.mouseUp(ToolkitEvents::at(pad, { 120.0f, 200.0f }));
    EXPECT_FALSE(pad.isDragging());
    EXPECT_TRUE(pad.getSliderX().isVisible());
    EXPECT_TRUE(pad.getSliderY().isVisible());

    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    pad.paint(g);
}

TEST(XYPad, TakesTheFirstTwoParametersOfItsChain)
{
    RefreshReadiness::ScopedForce ready;
    EffectsHost chain;
    // Tops the chain up to two parameters only if it has fewer, so the test does not depend on how
    // many a new chain brings.
    while (chain.getNumParams() < 2)
        chain.addParam(new MidiParam("p" + juce::String(chain.getNumParams()), { 0.0f, 1.0f }));
    // The chain, the reference and the pad are declared in this order so that the pad is destroyed
    // first.
    EffectsReferencer::Ptr ref(new EffectsReferencer(&chain));
    XY pad;
    pad.setSize(200, 100);
    pad.setFXRef(ref.get());
    EXPECT_EQ(pad.getParamX(), chain.getMidiParam(0));
    EXPECT_EQ(pad.getParamY(), chain.getMidiParam(1));
    EXPECT_EQ(pad.getSliderX().getMidiParam(), chain.getMidiParam(0));
    EXPECT_EQ(pad.getSliderX().getParamObject(), &chain);
    EXPECT_EQ(pad.getName(), chain.getName());
}
