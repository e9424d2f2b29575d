// The Lumetra history strip on its own: its zoom and separator, its rings across resizes, what it reads
// from the processor's queues while the host plays, and its stored settings.
#include "effects/dynamics/LumetraAP.h"
#include "framework/shared/MySharedData.h"
#include "support/ScriptedPlayHead.h"
#include "ui/effects/dynamics/HistoryGraph.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using ToolkitEvents::at;

// The shared play head's transport for one scope; stopped again afterwards.
struct ScopedTransport
{
    // Every holder of MySharedData sees the same object, so this sets the transport for the
    // processor and the graph alike. It must be in place before a refresh that is expected to read
    // the queues.
    explicit ScopedTransport(bool playing)
    {
        head.playing = playing;
        shared->getPlayHead().updateFromDAW(&head);
    }
    ~ScopedTransport()
    {
        // The shared object can outlive this scope, so the stopped state has to be published and
        // not just set on the local head.
        head.playing = false;
        shared->getPlayHead().updateFromDAW(&head);
    }
    juce::SharedResourcePointer<MySharedData> shared;
    ScriptedPlayHead head;
};

void push(LockFreeQueue& queue, float value, int count)
{
    // Writes one value per call, so any count works without building an array first.
    for (int i = 0; i < count; ++i)
        queue.writeTo(&value, 1);
}

struct HistoryGraphFixture : ::testing::Test
{
    void SetUp() override
    {
        lumetra = std::make_unique<LumetraAP>();
        // Keeps the values a test sets from being saved when the processor is destroyed.
        lumetra->setSavesSettingsOnDestruction(false);
        graph = std::make_unique<HistoryGraph>(lumetra.get());
        graph->setSize(500, 300);
    }

    // Declared first so that it is in force before the graph exists and until after it is gone.
    // The graph comes last because it holds a plain pointer to the processor and must be destroyed
    // before it.
    RefreshReadiness::ScopedForce ready;
    std::unique_ptr<LumetraAP> lumetra;
    std::unique_ptr<HistoryGraph> graph;
};
} // namespace

TEST_F(HistoryGraphFixture, AZoomDragMovesFiftyPerPixelWithinItsRange)
{
    auto& zoom = graph->getZoomButton();
    const juce::Point<float> start(11.0f, 11.0f);
    zoom.mouseDown(at(zoom, start));
    zoom.mouseDrag(at(zoom, start + juce::Point<float>(1.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, start));
    // The zoom starts at 600, and one pixel to the right adds 50.
    EXPECT_FLOAT_EQ(lumetra->historyZoom.load(), 650.0f);
    // Each drag counts from the press and not from the previous drag: two pixels up give 600 + 100
    // = 700, where adding to the last result would give 750.
    zoom.mouseDrag(at(zoom, start + juce::Point<float>(0.0f, -2.0f), juce::ModifierKeys::leftButtonModifier, start));
    EXPECT_FLOAT_EQ(lumetra->historyZoom.load(), 700.0f) << "up raises it too";
    // 500 px would lead to 25600 one way and far below zero the other, so both ends of the range,
    // 2000 and 20, are reached.
    zoom.mouseDrag(at(zoom, start + juce::Point<float>(500.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, start));
    EXPECT_FLOAT_EQ(lumetra->historyZoom.load(), 2000.0f);
    zoom.mouseDrag(at(zoom, start + juce::Point<float>(-500.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, start));
    EXPECT_FLOAT_EQ(lumetra->historyZoom.load(), 20.0f);
}

TEST_F(HistoryGraphFixture, TheSeparatorDragsWithinItsRangeOnlyFromItsGripWithInfoOn)
{
    // The separator is stored as a share of the height: 0.15 of 300 px puts the line at y = 45.
    const float line = graph->getSeparator() * 300.0f;
    ASSERT_FLOAT_EQ(graph->getSeparator(), 0.15f);
    graph->getInfoButton().setToggleState(true, juce::dontSendNotification);
    const juce::Point<float> grip(5.0f, line);
    // The pointer's y over the height gives the new share: 150 / 300 = 0.5 is taken as it is,
    // while 0 and 1 are held at 0.1 and 0.7.
    for (const auto& [y, expected] :
         { std::pair { 0.0f, 0.1f }, std::pair { 150.0f, 0.5f }, std::pair { 300.0f, 0.7f } })
    {
        graph->mouseDown(at(*graph, grip));
        graph->mouseDrag(at(*graph, { 5.0f, y }, juce::ModifierKeys::leftButtonModifier, grip));
        graph->mouseUp(at(*graph, { 5.0f, y }));
        EXPECT_FLOAT_EQ(graph->getSeparator(), expected) << y;
        // Puts the line back under the grip point, or the next press would miss it.
        graph->setSeparator(0.15f);
    }

    // Away from the grip, or with the info layer off, nothing moves.
    for (bool info : { true, false })
    {
        graph->getInfoButton().setToggleState(info, juce::dontSendNotification);
        const juce::Point<float> from = info ? juce::Point<float>(40.0f, line) : grip;
        graph->mouseDown(at(*graph, from));
        graph->mouseDrag(at(*graph, { from.x, 200.0f }, juce::ModifierKeys::leftButtonModifier, from));
        graph->mouseUp(at(*graph, { from.x, 200.0f }));
        EXPECT_FLOAT_EQ(graph->getSeparator(), 0.15f) << info;
    }
}

TEST_F(HistoryGraphFixture, AResizeClearsTheRingsAndKeepsTheWritePositionInside)
{
    const ScopedTransport playing(true);
    push(*lumetra->historyInQueue, -12.0f, 20);
    push(*lumetra->historyOutQueue, -6.0f, 20);
    push(*lumetra->historyGainQueue, 6.0f, 20);
    graph->refreshGraph();
    ASSERT_EQ(graph->getWritePosition(), 20);
    EXPECT_EQ(graph->inputAt(graph->newestIndex()), -12.0f);

    // Position 400 is valid in a ring of 500 but lies outside the ring of 100 that the resize
    // leaves, so the resize has to bring it back inside.
    graph->setWritePosition(400);
    graph->setSize(100, 300);
    EXPECT_EQ(graph->getHistoryLength(), 100);
    EXPECT_GE(graph->getWritePosition(), 0);
    EXPECT_LT(graph->getWritePosition(), 100);
    for (int i = 0; i < 100; ++i)
    {
        // An emptied ring holds the resting values: -60 dB for the two levels and 0 dB for the
        // gain.
        EXPECT_EQ(graph->inputAt(i), -60.0f);
        EXPECT_EQ(graph->outputAt(i), -60.0f);
        EXPECT_EQ(graph->gainAt(i), 0.0f);
    }
    // A full ring's worth and more arrives after the shrink: it is written and drawn inside the rings.
    push(*lumetra->historyInQueue, -3.0f, 150);
    push(*lumetra->historyOutQueue, -3.0f, 150);
    push(*lumetra->historyGainQueue, 0.0f, 150);
    juce::Image image(juce::Image::ARGB, 100, 300, true);
    juce::Graphics g(image);
    // There is no refreshGraph() here, so paint() itself has to read the queues. With 150 values
    // for 100 places the write position must wrap on the way.
    graph->paint(g);
    EXPECT_EQ(graph->inputAt(graph->newestIndex()), -3.0f);
    EXPECT_EQ(lumetra->historyInQueue->getNumReady(), 0);
}

TEST_F(HistoryGraphFixture, StoppedTheTracesFreezeAndPlayingTheyReadTheQueuesOntoTheirScales)
{
    {
        const ScopedTransport stopped(false);
        graph->refreshGraph(); // the first full redraw
        push(*lumetra->historyInQueue, -12.0f, 20);
        push(*lumetra->historyOutQueue, -6.0f, 20);
        push(*lumetra->historyGainQueue, 6.0f, 20);
        graph->refreshGraph();
        EXPECT_TRUE(graph->isFrozen());
        EXPECT_EQ(graph->getWritePosition(), 0);
        EXPECT_EQ(lumetra->historyInQueue->getNumReady(), 20) << "nothing is read while stopped";
    }
    // The stopped guard has ended by now. Its destructor publishes a stopped transport, which
    // would undo this one if the two scopes overlapped. The 20 values held back above are read by
    // the next refresh.
    const ScopedTransport playing(true);
    graph->refreshGraph();
    ASSERT_EQ(graph->getWritePosition(), 20);
    EXPECT_FLOAT_EQ(graph->gainAt(graph->newestIndex()), 6.0f);
    // The gain strip: +60 dB at 4 px, 0 dB in the middle, -60 dB 16 px above the separator.
    const float line = graph->getSeparator() * 300.0f;
    // With the line at 45 px, -60 dB lands at 29 px, and -100 dB is held at that same height
    // instead of running over the separator.
    EXPECT_FLOAT_EQ(graph->gainToY(60.0f), 4.0f);
    EXPECT_FLOAT_EQ(graph->gainToY(-60.0f), line - 16.0f);
    EXPECT_FLOAT_EQ(graph->gainToY(-100.0f), line - 16.0f);
    EXPECT_FLOAT_EQ(graph->levelToY(0.0f), graph->getLevelTop());
    // The level scale ends 10 px above the bottom of the 300 px strip.
    EXPECT_FLOAT_EQ(graph->levelToY(-60.0f), 290.0f);
}

TEST(HistoryGraphSettings, TheInfoSwitchAndSeparatorAreStoredAndAStoredSeparatorIsClamped)
{
    LumetraAP lumetra;
    lumetra.setSavesSettingsOnDestruction(false);
    {
        HistoryGraph graph(&lumetra);
        EXPECT_TRUE(graph.getInfoButton().getToggleState()) << "on by default";
        EXPECT_FLOAT_EQ(graph.getSeparator(), 0.15f);
        graph.getInfoButton().setToggleState(false, juce::dontSendNotification);
        graph.setSeparator(0.4f);
    }
    // The first graph is gone, so these values come from the processor's settings. The fallbacks,
    // true and 0, differ from the expected values, so a setting that was never stored fails the
    // check.
    EXPECT_FALSE((bool) lumetra.getSetting("infoEnabled", true));
    EXPECT_FLOAT_EQ((float) lumetra.getSetting("graph_separator_prop", 0.0f), 0.4f);
    {
        HistoryGraph graph(&lumetra);
        EXPECT_FALSE(graph.getInfoButton().getToggleState());
        EXPECT_FLOAT_EQ(graph.getSeparator(), 0.4f);
    }
    // Numbers out of range go to the nearer limit, but text and NaN fall back to the default 0.15.
    // Text would convert to 0 and end up at 0.1 if it were only clamped, and NaN passes through a
    // plain range comparison, so both need a check of their own.
    for (const auto& [stored, expected] :
         { std::pair { juce::var(5.0), 0.7f }, std::pair { juce::var(-1.0), 0.1f },
           std::pair { juce::var("wide"), 0.15f }, std::pair { juce::var(std::nan("")), 0.15f } })
    {
        lumetra.setSetting("graph_separator_prop", stored);
        HistoryGraph graph(&lumetra);
        EXPECT_FLOAT_EQ(graph.getSeparator(), expected) << stored.toString();
    }
}

TEST(HistoryGraphPaint, EverySizePaintsWithAndWithoutData)
{
    const RefreshReadiness::ScopedForce ready;
    const ScopedTransport playing(true);
    LumetraAP lumetra;
    lumetra.setSavesSettingsOnDestruction(false);
    // Size 0 has no area at all and 29 leaves very little room for the strip's fixed margins. The
    // image is kept at least 1 px wide and high so that there is something to paint on.
    for (int size : { 0, 29, 300 })
        for (bool withData : { false, true })
        {
            HistoryGraph graph(&lumetra);
            graph.setSize(size, size);
            if (withData)
                for (auto* queue : { lumetra.historyInQueue.get(), lumetra.historyOutQueue.get(),
                                     lumetra.historyGainQueue.get(), lumetra.levelDbQueue.get() })
                    push(*queue, -20.0f, 30);
            juce::Image image(juce::Image::ARGB, juce::jmax(1, size), juce::jmax(1, size), true);
            juce::Graphics g(image);
            graph.paint(g);
            if (withData && size == 300)
            {
                // -20 dB is 40 dB above the -60 dB floor, so the band stands at 0.7 + 0.2 * 40 /
                // 60, about 0.833.
                EXPECT_FLOAT_EQ(graph.getBandPosition(), 0.7f + 0.2f * (40.0f / 60.0f))
                    << "the band follows the newest level, -20 dB";
                EXPECT_EQ(lumetra.levelDbQueue->getNumReady(), 0);
            }
        }
}
