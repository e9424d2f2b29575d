/*
 * Drives the compressor's history graph without a window and checks its scales, stored settings,
 * mouse handling and scrolling. Each test builds a processor and a graph over it; mouse events go
 * straight to the graph's handlers, and results are read back from the graph or the processor. For
 * scrolling, levels are written to the processor's history queues, and refreshGraph takes them
 * over once the shared transport plays and the mouse is up. The graph is given the processor's
 * address, so the processor is declared first and outlives it.
 */
#include "effects/dynamics/Compressor.h"
#include "framework/shared/MySharedData.h"
#include "support/ScriptedPlayHead.h"
#include "ui/effects/dynamics/CompHistGraph.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using P = CompressorProcessor;

void setThreshold(CompressorProcessor& comp, float dB) { comp.getMidiParam(P::thresholdIndex)->setParamValue(dB); }

// Sets the shared transport for the test's scope, and stops it again afterwards.
struct Transport
{
    // SharedResourcePointer gives all its holders in the process the same object, so the play
    // state set here reaches code that was never handed this struct. That is also why the
    // destructor has to put it back to stopped.
    explicit Transport(bool playing)
    {
        head.playing = playing;
        shared->getPlayHead().updateFromDAW(&head);
    }
    ~Transport()
    {
        head.playing = false;
        shared->getPlayHead().updateFromDAW(&head);
    }
    ScriptedPlayHead head;
    juce::SharedResourcePointer<MySharedData> shared;
};

// Writes one value to each of the three queues per step, so they stay equally long and the input,
// output and reduction of one moment stay together. Each step is worth one column of the graph: n
// = 10 moves the write position by 10.
void pushValues(CompressorProcessor& comp, int n, float inDb, float outDb, float grDb)
{
    for (int i = 0; i < n; ++i)
    {
        comp.historyInputQueue->writeTo(&inDb, 1);
        comp.historyOutputQueue->writeTo(&outDb, 1);
        comp.historyGainQueue->writeTo(&grDb, 1);
    }
}
} // namespace

TEST(CompHistGraph, TheReductionStripScalesWithTheThresholdAndTheLevelAreaRunsToMinusSixty)
{
    CompressorProcessor comp;
    CompHistGraph graph(&comp);
    graph.setSize(600, 400);
    const float strip = graph.getSeparatorProportion() * 400.0f;

    setThreshold(comp, 0.0f);
    EXPECT_FLOAT_EQ(graph.getFullScaleReduction(), -3.0f);
    EXPECT_NEAR(graph.get_Y_for_GR(-3.0f), strip - 16.0f, 0.01f) << "3 dB fill the strip";
    // Reduction beyond full scale is held at the strip's end: with strip = 0.33 * 400 = 132, both
    // -3 and -10 dB land at y = 116.
    EXPECT_NEAR(graph.get_Y_for_GR(-10.0f), strip - 16.0f, 0.01f);
    EXPECT_FLOAT_EQ(graph.get_Y_for_GR(0.0f), 4.0f);
    EXPECT_FLOAT_EQ(graph.getGridReduction(), 6.0f);

    setThreshold(comp, -60.0f);
    EXPECT_FLOAT_EQ(graph.getFullScaleReduction(), -90.0f);
    EXPECT_FLOAT_EQ(graph.getGridReduction(), 60.0f);
    // Full scale is now -90 dB, so 60 dB of reduction must stop short of the strip's end.
    EXPECT_LT(graph.get_Y_for_GR(-60.0f), strip - 16.0f);

    const float top = strip + 10.0f, bottom = 400.0f - 4.0f;
    EXPECT_FLOAT_EQ(graph.get_Y_for_dB(0.0f), top);
    EXPECT_FLOAT_EQ(graph.get_Y_for_dB(-60.0f), bottom);
    // The cast drops the fraction of a pixel, so the way back can only be close to -30 dB, not
    // equal.
    EXPECT_NEAR(graph.get_dB_for_Y((int) graph.get_Y_for_dB(-30.0f)), -30.0f, 0.5f);
    // Pixels outside the level area, here above its top at 142 and below its bottom at 396, read
    // as the nearest end of the scale.
    EXPECT_FLOAT_EQ(graph.get_dB_for_Y(0), 0.0f);
    EXPECT_FLOAT_EQ(graph.get_dB_for_Y(1000), -60.0f);
}

TEST(CompHistGraph, SettingsRoundTripAndAStoredSeparatorIsHeldToItsSpan)
{
    CompressorProcessor comp;
    {
        CompHistGraph graph(&comp);
        graph.setSize(600, 400);
        EXPECT_TRUE(graph.getInfoButton().getToggleState());
        EXPECT_FLOAT_EQ(graph.getSeparatorProportion(), 0.33f);
        // The separator's grip, at its left end, dragged down to half the height.
        graph.mouseDown(ToolkitEvents::at(graph, { 10.0f, 0.33f * 400.0f }));
        graph.mouseDrag(ToolkitEvents::at(graph, { 10.0f, 200.0f }));
        graph.mouseUp(ToolkitEvents::at(graph, { 10.0f, 200.0f }));
        EXPECT_FLOAT_EQ(graph.getSeparatorProportion(), 0.5f);
        // No click callback runs for this change, so the stored value checked below can't have
        // come from one.
        graph.getInfoButton().setToggleState(false, juce::dontSendNotification);
    }
    // Read once the first graph is gone, so these are the values the processor itself keeps for
    // the next graph.
    EXPECT_FALSE((bool) comp.getSetting("infoEnabled", true));
    EXPECT_FLOAT_EQ((float) comp.getSetting("graph_separator_prop", 0.0), 0.5f);
    {
        CompHistGraph graph(&comp);
        EXPECT_FALSE(graph.getInfoButton().getToggleState());
        EXPECT_FLOAT_EQ(graph.getSeparatorProportion(), 0.5f);
    }

    for (const auto& [stored, read] : { std::pair(5.0, 0.7f), std::pair(-1.0, 0.1f), std::pair(0.2, 0.2f) })
    {
        comp.setSetting("graph_separator_prop", stored);
        CompHistGraph graph(&comp);
        graph.setSize(600, 400);
        EXPECT_FLOAT_EQ(graph.getSeparatorProportion(), read) << stored;
        // At the upper limit of 0.7 the strip ends at 280, so 0 dB lies at 290 and -60 dB at 396,
        // which still leaves 106 pixels for the levels.
        EXPECT_GT(graph.get_Y_for_dB(-60.0f), graph.get_Y_for_dB(0.0f)) << "the level span stays positive";
    }
}

TEST(CompHistGraph, ZoomDragsAndSmallSizesAndThresholdDrags)
{
    CompressorProcessor comp;
    CompHistGraph graph(&comp);
    graph.setSize(600, 400);

    auto& zoom = graph.getZoomButton();
    EXPECT_EQ(zoom.getBounds(), juce::Rectangle<int>(575, 3, 22, 22));
    EXPECT_EQ(graph.getInfoButton().getBounds(), juce::Rectangle<int>(550, 4, 22, 22));
    EXPECT_FLOAT_EQ(comp.historyRate.load(), 100.0f);
    zoom.mouseDown(ToolkitEvents::at(zoom, { 11.0f, 11.0f }));
    zoom.mouseDrag(ToolkitEvents::at(zoom, { 21.0f, 11.0f }, juce::ModifierKeys::leftButtonModifier,
                                     juce::Point<float>(11.0f, 11.0f)));
    EXPECT_FLOAT_EQ(comp.historyRate.load(), 2000.0f);
    // Both drags name the same press point, (11, 11), so this one counts as 0 across and 100 down,
    // not as a step on from the previous drag.
    zoom.mouseDrag(ToolkitEvents::at(zoom, { 11.0f, 111.0f }, juce::ModifierKeys::leftButtonModifier,
                                     juce::Point<float>(11.0f, 11.0f)));
    EXPECT_FLOAT_EQ(comp.historyRate.load(), 20.0f);

    // Below 30 x 30 the layout and the history stay as they were.
    graph.setSize(20, 20);
    EXPECT_EQ(graph.getHistoryLength(), 600);
    EXPECT_EQ(zoom.getBounds(), juce::Rectangle<int>(575, 3, 22, 22));
    graph.setSize(600, 400);

    setThreshold(comp, -12.0f);
    // Both heights are taken before the press, because the threshold line moves during the drag.
    // The press 3 pixels below the line still takes hold of it.
    const float from = graph.getThresholdY(), to = graph.get_Y_for_dB(-30.0f);
    graph.mouseDown(ToolkitEvents::at(graph, { 300.0f, from + 3.0f }));
    graph.mouseDrag(ToolkitEvents::at(graph, { 300.0f, to }));
    graph.mouseUp(ToolkitEvents::at(graph, { 300.0f, to }));
    EXPECT_NEAR(comp.getMidiParam(P::thresholdIndex)->getParamValue(), -30.0f, 0.5f);
    // The release must close the gesture begun by the drag, or the parameter would still count as
    // being held.
    EXPECT_FALSE(comp.getMidiParam(P::thresholdIndex)->isGesturing());

    // A press away from the line moves nothing.
    graph.mouseDown(ToolkitEvents::at(graph, { 300.0f, graph.getThresholdY() + 40.0f }));
    graph.mouseDrag(ToolkitEvents::at(graph, { 300.0f, 390.0f }));
    graph.mouseUp(ToolkitEvents::at(graph, { 300.0f, 390.0f }));
    EXPECT_NEAR(comp.getMidiParam(P::thresholdIndex)->getParamValue(), -30.0f, 0.5f);
}

TEST(CompHistGraph, ScrollsOnlyWhileTheHostPlaysAndTheMouseIsUp)
{
    RefreshReadiness::ScopedForce ready;
    CompressorProcessor comp;
    CompHistGraph graph(&comp);
    graph.setSize(200, 300);
    graph.refreshGraph(); // the full redraw asked for by the layout
    const int start = graph.getWritePos();

    {
        Transport stopped(false);
        // These ten values stay in the queues while the transport is stopped and while the mouse
        // is held; the first refresh after the release takes them all, hence start + 10.
        pushValues(comp, 10, -10.0f, -20.0f, -6.0f);
        graph.refreshGraph();
        EXPECT_EQ(graph.getWritePos(), start) << "stopped";
    }
    {
        Transport playing(true);
        graph.mouseDown(ToolkitEvents::at(graph, { 100.0f, 290.0f }));
        graph.refreshGraph();
        EXPECT_EQ(graph.getWritePos(), start) << "held";
        graph.mouseUp(ToolkitEvents::at(graph, { 100.0f, 290.0f }));

        graph.refreshGraph();
        EXPECT_EQ(graph.getWritePos(), (start + 10) % 200);
        EXPECT_NEAR(graph.getLastInputY(), graph.get_Y_for_dB(-10.0f), 0.01f);
        EXPECT_NEAR(graph.getLastOutputY(), graph.get_Y_for_dB(-20.0f), 0.01f);
        EXPECT_NEAR(graph.getLastGrY(), graph.get_Y_for_GR(-6.0f), 0.01f);

        // Three waiting values are not worth a frame; a fourth is.
        pushValues(comp, 3, -10.0f, -20.0f, -6.0f);
        graph.refreshGraph();
        EXPECT_EQ(graph.getWritePos(), (start + 10) % 200);
        // The three values left waiting above count too, so this single write makes four and the
        // position goes from start + 10 to start + 14.
        pushValues(comp, 1, -10.0f, -20.0f, -6.0f);
        graph.refreshGraph();
        EXPECT_EQ(graph.getWritePos(), (start + 14) % 200);

        // A narrower graph keeps its write position inside the shorter history.
        pushValues(comp, 150, -10.0f, -20.0f, -6.0f);
        graph.refreshGraph();
        graph.setSize(100, 300);
        EXPECT_LT(graph.getWritePos(), 100);
        juce::Image image(juce::Image::ARGB, 100, 300, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        graph.paintEntireComponent(g, false);
        pushValues(comp, 5, -10.0f, -20.0f, -6.0f);
        graph.paintEntireComponent(g, false);
        EXPECT_LT(graph.getWritePos(), 100);
    }
}
