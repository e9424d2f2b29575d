// The equaliser's panel on a bench: a band added on the graph is held against what the running effect does.
#include "effects/eq/BalvaneEQAP.h"
#include "support/EditorBench.h"
#include "support/Meters.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "ui/effects/dynamics/BalvaneEditor.h"
#include "ui/effects/dynamics/BalvaneFilterBandControls.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Shared by the bench options, the generated sine and the tone measurement, which have to agree
// for the measured frequency to be right.
constexpr double rate = 48000.0;

EditorBench::Options headless()
{
    EditorBench::Options options;
    options.sampleRate = rate;
    options.window = EditorBench::Window::forcedReady;
    return options;
}

// The level in dB of a -24 dBFS sine through the effect once it has settled (the limiter stays out of
// it). Only while the bench's second thread is stopped.
double measuredGainDb(EditorBench& bench, double hz)
{
    constexpr float amplitude = 0.0625f;
    // Half a second: 24000 samples.
    const int n = (int) rate / 2;
    // One block longer than the rendered length, because the last block may run past it. With
    // 512-sample blocks, 24000 samples need 47 blocks, which read 24064 input samples.
    const auto input = Signals::sine(hz, rate, n + bench.getHarness().getBlockSize(), amplitude);
    const auto y = bench.getHarness().render(n, [&, at = 0](juce::AudioBuffer<float>& b, int) mutable {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(c, i, input[(size_t) (at + i)]);
        // Advanced after the channel loop, so that all channels of a block get the same stretch of
        // the sine.
        at += b.getNumSamples();
    });
    return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.1) / (double) amplitude);
}

// The level the drawn combined curve shows at a column: its y there, read back through the level axis.
std::optional<float> curveDbAt(ParaFreqGraph& graph, float x)
{
    // The iterator turns the path's curves into straight segments; the first one that spans x is
    // used.
    for (juce::PathFlatteningIterator it(graph.responsePath); it.next();)
    {
        // A segment may run leftwards, so its ends are ordered for the range test. The x2 > x1
        // condition leaves out vertical segments, for which the division below would be by zero.
        const float x1 = juce::jmin(it.x1, it.x2), x2 = juce::jmax(it.x1, it.x2);
        if (x >= x1 && x <= x2 && x2 > x1)
        {
            // Uses the ends in their drawn order, so t goes from 0 to 1 in either direction. From
            // (10, 100) to (20, 120), x 15 gives t 0.5 and y 110.
            const float t = (x - it.x1) / (it.x2 - it.x1);
            return graph.getGainforY(it.y1 + t * (it.y2 - it.y1));
        }
    }
    return std::nullopt;
}

struct Column
{
    double hz;
    double measuredDb = 0.0;
    float drawnDb = 0.0f;
};

void measure(EditorBench& bench, ParaFreqGraph& graph, std::vector<Column>& columns)
{
    // All the redraws come before the first read of responsePath, which holds the curve as last
    // drawn.
    for (int redraw = 0; redraw < 40; ++redraw)
        graph.refreshGraph();
    for (auto& c : columns)
    {
        c.measuredDb = measuredGainDb(bench, c.hz);
        const auto drawn = curveDbAt(graph, graph.frequencyToPixelX((float) c.hz));
        // A failed ASSERT leaves this function but not the calling test, so the remaining columns
        // would keep their zeros.
        ASSERT_TRUE(drawn.has_value()) << c.hz;
        c.drawnDb = *drawn;
    }
}
} // namespace

TEST(BalvaneEditorResponse, ADoubleClickAddsABandWhereTheRunningEqualiserThenBoosts)
{
    EditorBench bench(BalvaneEQAP::typeNumber, headless());
    auto* eq = bench.effectAs<BalvaneEQAP>();
    auto* ui = bench.panelAs<BalvaneEditor>();
    ASSERT_NE(eq, nullptr);
    ASSERT_NE(ui, nullptr);
    auto& graph = ui->getGraph();
    // With the graph at the panel's origin, its pixel positions can be passed unchanged to the
    // bench's clicks and drags.
    ASSERT_EQ(graph.getBounds(), juce::Rectangle<int>(0, 0, 772, 400));
    bench.pump(50);

    // The response before the click is the reference, so whatever the other bands contribute
    // cancels out of the comparisons below.
    std::vector<Column> before { { 100.0 }, { 1000.0 }, { 5000.0 } };
    measure(bench, graph, before);
    ASSERT_NEAR(graph.displayTop, 28.8f, 0.05f) << "the +12 dB line lies at y 127";

    bench.doubleClick({ 415, 127 });
    bench.pump(50);
    // Band indices start at 0 while names start at 1: index 4 is the band whose parameter is
    // called "Freq 5".
    ASSERT_TRUE(eq->getBand(4).set && eq->getBand(4).enabled);
    EXPECT_EQ(eq->selectedBand, 4);
    auto& freq5 = *eq->getMidiParam(BalvaneEQAP::firstBandParam(4));
    auto& res5 = *eq->getMidiParam(BalvaneEQAP::firstBandParam(4) + 1);
    EXPECT_EQ(freq5.getName(64), "Freq 5");
    EXPECT_NEAR(freq5.getParamValue(), 1000.0f, 10.0f);
    EXPECT_EQ(res5.getDisplayName(), "Boost");
    EXPECT_NEAR(res5.getParamValue(), 12.0f, 0.5f);

    std::vector<Column> after { { 100.0 }, { 1000.0 }, { 5000.0 } };
    measure(bench, graph, after);
    const auto node = graph.getFilterXY(4, false);
    EXPECT_NEAR(node.x, 415.0f, 1.0f);
    EXPECT_NEAR(node.y, 127.0f, 1.0f);
    EXPECT_TRUE(ui->getBandControls().isVisible());
    EXPECT_EQ(ui->getBandControls().freqSlider.getMidiParam(), &freq5);

    EXPECT_NEAR(after[1].measuredDb - before[1].measuredDb, 12.0, 0.5);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i].measuredDb - before[i].measuredDb, (double) (after[i].drawnDb - before[i].drawnDb), 0.5)
            << before[i].hz << " Hz";
    bench.pump(200);
    bench.snapshot(); // the canvas shows the frame before the one it draws
    bench.writePng("BalvaneEditor-added-band");

    // The drag keeps y at 127 and changes x alone; the target column comes from the graph's own
    // frequency axis.
    const int x2k = juce::roundToInt(graph.frequencyToPixelX(2000.0f));
    bench.drag({ 415, 127 }, { x2k, 127 });
    bench.pump(20);
    EXPECT_NEAR(freq5.getParamValue(), 2000.0f, 20.0f);
}
