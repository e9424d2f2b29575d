#include "effects/dynamics/Swerlin.h"
#include "framework/util/ValueRanges.h"
#include "ui/effects/filters/FilterGraph.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using P = SwerlinProcessor;

void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// A graph on a new effect, forced ready, with the notification of its character box delivered.
struct GraphOnEffect
{
    explicit GraphOnEffect(int w = 596, int h = 400)
    {
        graph.reset(effect.createFilterGraph());
        graph->setSize(w, h);
        pump();
        graph->refreshUI();
    }
    ~GraphOnEffect() { graph.reset(); }

    void redraw() { graph->refreshGraph(); }
    MidiParam& param(int index) { return *effect.getMidiParam(index); }

    RefreshReadiness::ScopedForce ready;
    SwerlinProcessor effect;
    std::unique_ptr<FilterGraph> graph;
};

std::vector<int> itemIds(const QV_IconComboBox& box)
{
    std::vector<int> ids;
    for (int i = 0; i < box.getNumItems(); ++i)
        ids.push_back(box.getItemId(i));
    return ids;
}

int selectedTypeId(const QV_IconComboBox& box) { return box.getItemId(box.selectedIndex); }

// The opaque pixels of a column of what paintInfo draws.
int paintedInColumn(FilterGraph& graph, int x)
{
    juce::Image image(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        graph.paintInfo(g);
    }
    int painted = 0;
    for (int y = 30; y < image.getHeight() - 20; ++y)
        painted += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return painted;
}
} // namespace

TEST(FilterGraph, RequestsHalfItsWidthInCurvePointsUpTo500)
{
    const std::pair<int, size_t> cases[] = { { 400, 200 }, { 1200, 500 }, { 596, 298 } };
    for (const auto& [width, points] : cases)
    {
        GraphOnEffect g(width, 300);
        g.redraw();
        EXPECT_EQ(g.effect.filter.responseCurveDb.size(), points) << width;
        EXPECT_EQ(g.graph->getCurvePoints().size(), points) << width;
        EXPECT_FLOAT_EQ(g.graph->getCurvePoints().back().x, (float) width);
    }
}

TEST(FilterGraph, TheShownTopHoldsForFiveRedrawsThenClosesOnTheComputedRange)
{
    GraphOnEffect g;
    ASSERT_EQ(g.effect.filter.getFilterType(), (int) LP);
    g.param(P::resIndex).updateValue(0.5f, true, 0.0); // the handle at 0 dB

    const auto range = g.graph->computeLevelRange();
    g.redraw();
    EXPECT_NEAR(range.top, 28.8f, 1.0e-3f);
    EXPECT_FLOAT_EQ(range.bottom, -24.0f);

    for (int redraw = 2; redraw <= 5; ++redraw)
        g.redraw();
    EXPECT_FLOAT_EQ(g.graph->maxDb, 24.0f);
    EXPECT_EQ(g.graph->holdCount, 5);
    float expected = 24.0f;
    for (int redraw = 6; redraw <= 9; ++redraw)
    {
        g.redraw();
        expected = 0.9f * expected + 0.1f * 28.8f;
        EXPECT_NEAR(g.graph->maxDb, expected, 1.0e-3f) << redraw;
        EXPECT_FLOAT_EQ(g.graph->minDb, -24.0f);
    }

    // The handle near the top asks for more room: the top is 3 dB above it plus a tenth of the span.
    g.param(P::resIndex).updateValue(1.0f, true, 0.0);
    EXPECT_NEAR(g.graph->computeLevelRange().top, 27.0f + 0.1f * 51.0f, 1.0e-3f);
}

TEST(FilterGraph, ChoosingACharacterRebuildsTheResponseListAndKeepsTheTypeInIt)
{
    GraphOnEffect g;
    EXPECT_EQ(g.graph->topologyBox.getSelectedId(), P::defaultTopology + 1);
    EXPECT_EQ(itemIds(g.graph->responseTypeBox), (std::vector<int> { 1, 2, 3, 4, 7, 5, 6 }));
    EXPECT_EQ(g.graph->topologyBox.getNumItems(), 12);

    g.graph->topologyBox.setSelectedId(15, juce::sendNotificationSync); // "Metamorph"
    EXPECT_EQ(g.graph->topologyBox.getText(), "Metamorph");
    EXPECT_EQ(itemIds(g.graph->responseTypeBox), (std::vector<int> { 9, 10, 11 }));
    EXPECT_EQ(g.effect.filter.getFilterType(), (int) LpBpHp);
    EXPECT_EQ(selectedTypeId(g.graph->responseTypeBox), (int) LpBpHp);

    // Back to a standard character: the morphing type is not offered, so LP is chosen.
    g.graph->topologyBox.setSelectedId(2, juce::sendNotificationSync); // "Analog"
    EXPECT_EQ(itemIds(g.graph->responseTypeBox), (std::vector<int> { 1, 2, 3, 4, 7, 5, 6 }));
    EXPECT_EQ(g.effect.filter.getFilterType(), (int) LP);

    // A pick in the response box reaches the effect; an outside change reaches the box.
    auto& box = g.graph->responseTypeBox;
    box.selectedIndex = 1;
    box.onChange();
    EXPECT_EQ(g.effect.filter.getFilterType(), (int) HP);
    g.effect.setFilterType(Notch);
    pump();
    EXPECT_EQ(selectedTypeId(box), (int) Notch);
}

TEST(FilterGraph, TheBoxFollowsAPendingCharacterThatAnotherChangeReplaced)
{
    GraphOnEffect g;
    g.effect.setTopology(LadderFilterType);
    g.effect.setTopology(FormantFilterType); // before any block takes the first
    pump();
    EXPECT_EQ(g.graph->topologyBox.getSelectedId(), FormantFilterType + 1);
    EXPECT_EQ(g.graph->cachedTopology, (int) FormantFilterType);
}

TEST(FilterGraph, GridsOnlyFromHundredFiftyPixelsAndTheFftButtonNeverShows)
{
    struct Case
    {
        int w, h;
        bool grids;
    };
    for (const auto& c : { Case { 150, 150, true }, Case { 149, 300, false }, Case { 300, 149, false } })
    {
        GraphOnEffect g(c.w, c.h);
        const int x = juce::roundToInt(g.graph->frequencyToPixelX(1000.0f));
        EXPECT_EQ(g.graph->showInfo, c.grids) << c.w << " x " << c.h;
        EXPECT_EQ(paintedInColumn(*g.graph, x) > 0, c.grids) << c.w << " x " << c.h;

        // The info button switches the grids off, and on again only where they fit.
        g.graph->getInfoButton().triggerClick();
        pump();
        EXPECT_FALSE(g.graph->showInfo);
        g.graph->getInfoButton().triggerClick();
        pump();
        EXPECT_EQ(g.graph->showInfo, c.grids);
        EXPECT_FALSE(g.graph->fftButton.isVisible());
    }

    // An embedding editor that hides the info layer hides the button and the grids with it.
    GraphOnEffect hidden;
    hidden.graph->infoButtonAllowed = false;
    hidden.graph->setSize(400, 300);
    EXPECT_FALSE(hidden.graph->getInfoButton().isVisible());
    EXPECT_FALSE(hidden.graph->showInfo);
    EXPECT_FALSE(hidden.graph->fftButton.isVisible());
}

// The frequency axis is mel-scaled for the pointer and the handle too, whatever skew the linked parameter
// has; the vertical axis is the level.
TEST(FilterGraph, APressOnAFrequencyLineSetsThatFrequencyAndTheHandleIsDrawnThere)
{
    GraphOnEffect g;
    auto& graph = *g.graph;
    auto& cutoff = g.param(P::freqIndex);
    ASSERT_EQ(cutoff.getName(), "Cutoff");

    for (float hz : { 100.0f, 1000.0f, 2000.0f, 10000.0f })
    {
        const float x = graph.frequencyToPixelX(hz);
        const float y = graph.levelToPixelY(0.0f);
        graph.mouseDown(ToolkitEvents::at(graph, { x, y }));
        graph.mouseUp(ToolkitEvents::at(graph, { x, y }));
        EXPECT_NEAR(cutoff.getParamValue(), hz, hz * 0.015f) << hz;
        EXPECT_NEAR(g.param(P::resIndex).getValue(), 0.5f, 0.01f) << hz;
        const auto indicators = graph.computeIndicators();
        ASSERT_TRUE(indicators.has_value());
        EXPECT_NEAR(indicators->base.x, x, 1.0f) << hz;
        EXPECT_NEAR(indicators->base.y, y, 1.0f) << hz;
    }
    EXPECT_NEAR(graph.frequencyToPixelX(1000.0f) / (float) graph.getWidth(), 0.537f, 0.002f);

    // A drag to the bottom edge puts the vertical parameter at 0, the top edge at the range's top level.
    ToolkitEvents::pressAndDrag(graph, { 100.0f, 100.0f }, { 100.0f, (float) graph.getHeight() });
    graph.mouseUp(ToolkitEvents::at(graph, { 100.0f, (float) graph.getHeight() }));
    EXPECT_FLOAT_EQ(g.param(P::resIndex).getValue(), 0.0f);
    ToolkitEvents::pressAndDrag(graph, { 100.0f, 100.0f }, { 100.0f, -50.0f });
    graph.mouseUp(ToolkitEvents::at(graph, { 100.0f, -50.0f }));
    EXPECT_FLOAT_EQ(g.param(P::resIndex).getValue(), 1.0f);
}

TEST(FilterGraph, RelinkedAxesAndADetachedEffect)
{
    // An embedding editor's own frequency parameter: the pointer sets it through its own range.
    RefreshReadiness::ScopedForce ready;
    SwerlinProcessor effect;
    MidiParam freq("Tone", AudioSpectrumMel), level("Level", juce::NormalisableRange<float>(0.0f, 1.0f));
    FilterGraph graph(&effect);
    graph.setSize(400, 200);
    graph.linkXY(&freq, &level);
    const float x = graph.frequencyToPixelX(500.0f);
    graph.mouseDown(ToolkitEvents::at(graph, { x, 10.0f }));
    graph.mouseUp(ToolkitEvents::at(graph, { x, 10.0f }));
    EXPECT_NEAR(freq.getParamValue(), 500.0f, 7.5f);

    // Without an effect nothing is drawn or changed, and nothing breaks.
    graph.setFilter(nullptr);
    graph.refreshGraph();
    graph.refreshUI();
    EXPECT_EQ(graph.getFilter(), nullptr);
}
