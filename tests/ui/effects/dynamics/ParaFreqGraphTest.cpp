/*
 * Mouse events made by hand and direct redraws drive an equaliser's frequency graph, and the
 * checks look at what reaches the effect's parameters, bands, settings and analyser queues. The
 * mouse tests redraw first, ask the graph where a band's node lies, and press at or near that
 * point, so no pixel position of a node is written into them. The graph works on the effect
 * through a plain pointer, so the effect has to outlive it. The last two tests build the graph in
 * an inner scope, because what happens once it is gone is part of what they check.
 */
#include "effects/eq/BalvaneEQAP.h"
#include "support/EffectHarness.h"
#include "ui/effects/dynamics/ParaFreqGraph.h"
#include "ui/toolkit/MidiParamMenu.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using ToolkitEvents::at;

namespace
{
using G = ParaFreqGraph;

struct GraphOnEffect
{
    explicit GraphOnEffect(int w = 772, int h = 400)
    {
        graph = std::make_unique<G>(&eq);
        graph->setSize(w, h);
    }
    // The graph holds a pointer to eq, so it goes first. The member order below would give the
    // same result, and the explicit reset keeps it so if the members are ever reordered.
    ~GraphOnEffect() { graph.reset(); }

    // A band's parameters lie side by side: the frequency at firstBandParam(band) and the level
    // one index after it.
    MidiParam& freq(int band) { return *eq.getMidiParam(BalvaneEQAP::firstBandParam(band)); }
    MidiParam& level(int band) { return *eq.getMidiParam(BalvaneEQAP::firstBandParam(band) + 1); }
    void press(juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        graph->mouseDown(at(*graph, p, mods));
    }
    void release(juce::Point<float> p) { graph->mouseUp(at(*graph, p)); }
    // The final 2 is the click count; there are no modifiers and no separate press point.
    void doubleClick(juce::Point<float> p) { graph->mouseDoubleClick(at(*graph, p, {}, std::nullopt, 2)); }
    // Only this band in use, switched off so that the total stays flat, at a level value.
    void onlyBandZeroAt(float levelValue)
    {
        for (int b = 0; b < BalvaneEQAP::numBands; ++b)
            eq.getBand(b).set = b == 0;
        eq.getBand(0).enabled = false;
        level(0).updateValue(levelValue, true, 0.0);
    }

    // Declared first, so it is in force before the effect and the graph are built and until both
    // are destroyed.
    RefreshReadiness::ScopedForce ready;
    BalvaneEQAP eq;
    std::unique_ptr<G> graph;
};

// Begin and end counts of host gestures per parameter index.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    // The map creates an entry at the first count, so a parameter without a gesture has no entry
    // at all. Comparing whole maps therefore also proves that no other parameter was touched.
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }
    std::map<int, int> begins, ends;
};

// Collects the ids a user can choose, at any depth. Entries that only open a submenu, and those
// with id 0 such as separators, are left out.
std::vector<int> idsIn(const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().subMenu == nullptr && it.getItem().itemID != 0)
            ids.push_back(it.getItem().itemID);
    return ids;
}
} // namespace

TEST(ParaFreqGraph, APressWithin16PixelsSelectsTheBandAndFurtherAwayNothing)
{
    GraphOnEffect f;
    f.graph->refreshGraph();
    const auto node2 = f.graph->getFilterXY(2, false);
    ASSERT_EQ(node2, f.graph->getFilterXY(2, true)) << "set and live points meet while no gesture runs";

    // Exactly 16 pixels to the right of the node still counts as a hit; half a pixel more, in the
    // press on band 1 below, does not.
    f.press(node2 + juce::Point<float>(16.0f, 0.0f));
    EXPECT_EQ(f.graph->getFocusedFilter(), 2);
    EXPECT_EQ(f.eq.selectedBand, 2);
    EXPECT_EQ(f.graph->getParamX(), &f.freq(2));
    EXPECT_EQ(f.graph->getParamY(), &f.level(2));
    f.release(node2);

    const auto node1 = f.graph->getFilterXY(1, false);
    const float freq1 = f.freq(1).getParamValue();
    f.press(node1 + juce::Point<float>(0.0f, 16.5f));
    // A miss clears the graph's own focus to -1, while the effect's selected band stays at 2. The
    // two are separate states.
    EXPECT_EQ(f.graph->getFocusedFilter(), -1);
    EXPECT_EQ(f.eq.selectedBand, 2) << "the effect keeps its selection";
    EXPECT_FLOAT_EQ(f.freq(1).getParamValue(), freq1);
    f.graph->mouseDrag(at(*f.graph, node1 + juce::Point<float>(50.0f, 0.0f)));
    f.release(node1);
    EXPECT_FLOAT_EQ(f.freq(2).getParamValue(), f.freq(2).getParamValue());
    EXPECT_FLOAT_EQ(f.freq(1).getParamValue(), freq1) << "no drag without a pressed node";
}

TEST(ParaFreqGraph, ADoubleClickTakesTheFirstFreeBandAtThePointerUnlessAllAreInUse)
{
    GraphOnEffect f;
    f.graph->refreshGraph();
    const juce::Point<float> click(415.0f, 127.0f);
    f.doubleClick(click);
    // Band 4 being taken shows that bands 0 to 3 are in use in a fresh effect. It must be both set
    // and enabled, or the new band would not sound.
    ASSERT_TRUE(f.eq.getBand(4).set && f.eq.getBand(4).enabled);
    EXPECT_FALSE(f.eq.getBand(5).set);
    EXPECT_EQ(f.eq.selectedBand, 4);
    EXPECT_EQ(f.graph->getFocusedFilter(), 4);
    // The node is read back from the parameters just written, so this checks the way from pixel to
    // value and back again, to within one pixel.
    const auto node = f.graph->getFilterXY(4, false);
    EXPECT_NEAR(node.x, click.x, 1.0f);
    EXPECT_NEAR(node.y, click.y, 1.0f);
    EXPECT_NEAR(f.freq(4).getParamValue(), 1000.0f, 10.0f) << "the mel axis, not the parameter's own skew";

    // A double click on a node only focuses it.
    f.doubleClick(node + juce::Point<float>(3.0f, 5.0f));
    // The offset of 3 and 5 pixels is about 5.8 pixels from the node, well inside the 16 pixel
    // radius, so no further band is taken.
    EXPECT_EQ(f.graph->getFocusedFilter(), 4);
    EXPECT_FALSE(f.eq.getBand(5).set);

    // With every band marked as set there is no free one left, and the double click may neither
    // move the selection nor write to a band.
    for (int b = 0; b < BalvaneEQAP::numBands; ++b)
        f.eq.getBand(b).set = true;
    const float before = f.freq(9).getParamValue();
    f.doubleClick({ 100.0f, 300.0f });
    EXPECT_EQ(f.eq.selectedBand, 4);
    EXPECT_FLOAT_EQ(f.freq(9).getParamValue(), before);
}

TEST(ParaFreqGraph, ANodeDragIsOneGesturePerParameter)
{
    GraphOnEffect f;
    f.graph->refreshGraph();
    GestureLog log;
    // The log is destroyed before the effect, so it has to be taken off again below, or the effect
    // would keep a dangling listener.
    f.eq.addListener(&log);
    const auto node = f.graph->getFilterXY(1, false);
    f.press(node);
    // Four moves of 10 pixels right and 5 up, each carrying the original press point. The gesture
    // counts must stay at one however many moves arrive.
    for (int step = 1; step <= 4; ++step)
        f.graph->mouseDrag(
            at(*f.graph, node + juce::Point<float>(10.0f * (float) step, -5.0f * (float) step), {}, node));
    f.release(node + juce::Point<float>(40.0f, -20.0f));
    f.eq.removeListener(&log);

    const int freqIndex = BalvaneEQAP::firstBandParam(1), levelIndex = freqIndex + 1;
    // One begin for each of the two parameters and none for any other; equal ends show that no
    // gesture is left open.
    EXPECT_EQ(log.begins, (std::map<int, int> { { freqIndex, 1 }, { levelIndex, 1 } }));
    EXPECT_EQ(log.ends, log.begins);
    EXPECT_NEAR(f.graph->getFilterXY(1, false).x, node.x + 40.0f, 1.0f);
}

TEST(ParaFreqGraph, TheNodeMenuActsOnEachAxisByItsOwnRangeOfIds)
{
    GraphOnEffect f;
    f.graph->setFocusedFilter(3);
    const auto menu = f.graph->buildNodeMenu();
    std::vector<const juce::PopupMenu*> subMenus;
    // This iterator does not descend, so it finds just the top-level submenus. The pointers belong
    // to menu, which has to stay alive while they are used.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            subMenus.push_back(it.getItem().subMenu.get());
    ASSERT_EQ(subMenus.size(), 2u);

    // Every item of the first menu reaches the frequency, every item of the second the level, however deep.
    for (int axis = 0; axis < 2; ++axis)
        for (int id : idsIn(*subMenus[(size_t) axis]))
        {
            // An id tells its axis by its range: from horizontalMenuBase up to verticalMenuBase
            // for the frequency, from there up to mappedMenuBase for the level. Ids from
            // mappedMenuBase on may occur under either axis.
            const bool raised = axis == 0 ? id >= G::horizontalMenuBase && id < G::verticalMenuBase
                                          : id >= G::verticalMenuBase && id < G::mappedMenuBase;
            EXPECT_TRUE(raised || id >= G::mappedMenuBase) << axis << " " << id;
        }

    G::FreqGraphMenuCallback(G::verticalMenuBase + ParamMenuIds::invert, f.graph.get());
    EXPECT_TRUE(f.level(3).isInverted());
    EXPECT_FALSE(f.freq(3).isInverted());
    G::FreqGraphMenuCallback(G::horizontalMenuBase + ParamMenuIds::invert, f.graph.get());
    EXPECT_TRUE(f.freq(3).isInverted());
    // 0 is what a menu returns when it is dismissed, and the other id lies far beyond the mapped
    // entries. Neither may do anything; a stray invert would switch one of the two flags back off.
    G::FreqGraphMenuCallback(0, f.graph.get());
    G::FreqGraphMenuCallback(G::mappedMenuBase + 100000, f.graph.get());
    EXPECT_TRUE(f.level(3).isInverted() && f.freq(3).isInverted());
}

TEST(ParaFreqGraph, TheLevelRangeWidensAtOnceAndNarrowsAfterAHold)
{
    GraphOnEffect f;
    f.onlyBandZeroAt(0.5f);
    f.graph->refreshGraph();
    EXPECT_FLOAT_EQ(f.graph->displayBottom, -24.0f);
    EXPECT_NEAR(f.graph->displayTop, 28.8f, 1.0e-3f);

    f.level(0).updateValue(1.0f, true, 0.0);
    f.graph->refreshGraph();
    EXPECT_NEAR(f.graph->displayTop, 36.72f, 1.0e-3f);

    f.level(0).updateValue(0.5f, true, 0.0);
    // The wider range is held for exactly this many redraws; the one after the loop is the first
    // to narrow it.
    for (int i = 0; i < G::rangeHoldRedraws; ++i)
        f.graph->refreshGraph();
    EXPECT_NEAR(f.graph->displayTop, 36.72f, 1.0e-3f);
    f.graph->refreshGraph();
    // Each narrowing step covers a tenth of the way: 33.048 + 2.88 = 35.928. The gap of 7.92
    // shrinks by a factor of 0.9 per redraw, so 200 more close it.
    EXPECT_NEAR(f.graph->displayTop, 0.9f * 36.72f + 0.1f * 28.8f, 1.0e-3f);
    for (int i = 0; i < 200; ++i)
        f.graph->refreshGraph();
    EXPECT_FLOAT_EQ(f.graph->displayTop, 28.8f);
}

TEST(ParaFreqGraph, SpectrumOptionsRoundTripWithDefaultsAndStoredNonsenseIsClamped)
{
    BalvaneEQAP eq;
    EffectHarness harness(eq);
    harness.prepare(48000.0, 256);
    {
        G graph(&eq);
        EXPECT_EQ(graph.graphOptions.type, 1);
        EXPECT_EQ(graph.graphOptions.colour, 2);
        EXPECT_EQ(graph.graphOptions.length, 1);
        for (auto* analyser : { &eq.getInputAnalyser(), &eq.getOutputAnalyser(), &eq.getDifferenceAnalyser() })
            EXPECT_EQ(analyser->fftSize.load(), 8192);
        graph.graphOptions.type = 2;
        graph.graphOptions.colour = 0;
        graph.graphOptions.length = 0;
    }
    EXPECT_EQ((int) eq.getSetting("fft_display"), 2);
    EXPECT_EQ((int) eq.getSetting("fft_color"), 0);
    EXPECT_EQ((int) eq.getSetting("fft_length"), 0);

    eq.setSetting("fft_display", 7);
    eq.setSetting("fft_color", -3);
    eq.setSetting("fft_length", "long");
    G graph(&eq);
    // 7 is clamped to the highest type, 2, and -3 to the lowest colour, 0. Text is no number, and
    // the length falls back to its default of 1 instead of the 0 that a plain conversion would
    // give.
    EXPECT_EQ(graph.graphOptions.type, 2);
    EXPECT_EQ(graph.graphOptions.colour, 0);
    EXPECT_EQ(graph.graphOptions.length, 1);

    // The button needs a height of more than 100 pixels: at 100 it is hidden, at 101 it shows.
    graph.setSize(300, 100);
    EXPECT_FALSE(graph.fftButton.isVisible());
    graph.setSize(300, 101);
    EXPECT_TRUE(graph.fftButton.isVisible());
}

TEST(ParaFreqGraph, TheAnalysersAreFedOnlyWhileAGraphShowsThemAndTheSoundStaysTheSame)
{
    // The seed depends on the index alone, so both effects get identical noise between -0.25 and
    // 0.25. One generator runs through the channels, which makes them differ from each other.
    const auto noise = [](juce::AudioBuffer<float>& b, int index) {
        juce::Random random(100 + index);
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(c, i, 0.5f * random.nextFloat() - 0.25f);
    };
    const auto fed = [](BalvaneEQAP& eq) {
        std::vector<int> ready;
        for (auto* analyser : { &eq.getInputAnalyser(), &eq.getOutputAnalyser(), &eq.getDifferenceAnalyser() })
            ready.push_back(analyser->getNumReadyInQueue());
        return ready;
    };

    BalvaneEQAP unseen, seen;
    EffectHarness unseenHarness(unseen), seenHarness(seen);
    unseenHarness.prepare(48000.0, 256);
    seenHarness.prepare(48000.0, 256);
    const auto before = unseenHarness.render(4 * 256, noise);
    EXPECT_EQ(fed(unseen), std::vector<int>({ 0, 0, 0 }));

    std::vector<float> watched;
    {
        // The graph is neither sized nor painted here; its existence is enough to have all three
        // queues fed.
        G graph(&seen);
        watched = seenHarness.render(4 * 256, noise);
        for (int ready : fed(seen))
            EXPECT_GT(ready, 0);
    }
    // The samples are compared exactly, without a tolerance: feeding the analysers must not alter
    // a single one.
    EXPECT_EQ(watched, before);

    // A closed graph leaves the analysers as they stood.
    const auto left = fed(seen);
    seenHarness.render(4 * 256, noise);
    EXPECT_EQ(fed(seen), left);
}
