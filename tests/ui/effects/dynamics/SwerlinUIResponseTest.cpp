// The swept filter's panel on a bench: what the graph draws is held against what the running effect does.
#include "effects/dynamics/Swerlin.h"
#include "framework/util/ValueRanges.h"
#include "support/EditorBench.h"
#include "support/Meters.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "ui/effects/dynamics/SwerlinUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using P = SwerlinProcessor;
// The bench, the generated sines and the tone meter all use this rate; if one differed, the
// measured frequency would no longer be the one that was played.
constexpr double rate = 48000.0;

EditorBench::Options headless()
{
    EditorBench::Options options;
    options.sampleRate = rate;
    options.window = EditorBench::Window::forcedReady;
    return options;
}

// The level in dB of a sine through the effect, once its ramps and the filter have settled. Only while the
// bench's second thread is stopped.
double measuredGainDb(EditorBench& bench, double hz)
{
    constexpr float amplitude = 0.25f;
    // Half a second, 24000 samples. The input is one block longer, so a last block that reaches
    // past n still reads inside the vector.
    const int n = (int) rate / 2;
    const auto input = Signals::sine(hz, rate, n + bench.getHarness().getBlockSize(), amplitude);
    // The lambda keeps its own read position in at and moves it on by each block's length, so the
    // sine runs on without a jump at block borders.
    const auto y = bench.getHarness().render(n, [&, at = 0](juce::AudioBuffer<float>& b, int) mutable {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(c, i, input[(size_t) (at + i)]);
        at += b.getNumSamples();
    });
    // Dividing by the input amplitude makes an unchanged tone read 0 dB.
    return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.1) / (double) amplitude);
}

// The curve's y at a column, between the points on either side of it.
float curveYAt(const FilterGraph& graph, float x)
{
    const auto& points = graph.getCurvePoints();
    // Takes the first point at or to the right of x, which needs points in rising x, and
    // interpolates from the one before. Between (10, 100) and (20, 80), x = 15 gives 90. Past the
    // last point its y is returned, and -1 if there are no points.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x >= x)
        {
            const auto a = points[i - 1], b = points[i];
            // The lower bound on the divisor keeps two points in the same column from dividing by
            // zero.
            return a.y + (b.y - a.y) * (x - a.x) / juce::jmax(1.0e-6f, b.x - a.x);
        }
    return points.empty() ? -1.0f : points.back().y;
}

// The level the curve shows at a column, read back through the graph's level axis.
float curveDbAt(FilterGraph& graph, float x)
{
    const float y = curveYAt(graph, x);
    // y runs downwards, so 0 is maxDb and the full height is minDb. For a range of -60 to 20 dB, a
    // quarter of the way down gives -60 + 80 * 0.75 = 0 dB.
    return graph.minDb + (graph.maxDb - graph.minDb) * (1.0f - y / (float) graph.getHeight());
}

// The topmost row of a column of the spectrum as the graph paints it.
int spectrumTop(FilterGraph& graph, int x)
{
    juce::Image image(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        // Only the spectrum is painted, on a transparent image, so the curve and the grid cannot
        // be taken for it. The inner scope ends the Graphics before the pixels are read.
        graph.spectrumView.paintOn(g);
    }
    for (int y = 0; y < image.getHeight(); ++y)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.getPixelAt(juce::jlimit(0, image.getWidth() - 1, x + dx), y).getAlpha() > 24)
                return y;
    return image.getHeight();
}

void setLowPassAt1k(SwerlinProcessor& effect)
{
    effect.setFilterType(LP);
    effect.getMidiParam(P::freqIndex)->setParamValue(1000.0f);
    effect.getMidiParam(P::slopeIndex)->setParamValue(24.0f);
    effect.getMidiParam(P::resIndex)->setParamValue(0.707f);
}
} // namespace

TEST(SwerlinUIResponse, TheCurveLiesWhereTheRunningEffectsMeasuredGainIs)
{
    EditorBench bench(P::typeNumber, headless());
    auto* effect = bench.effectAs<SwerlinProcessor>();
    auto* ui = bench.panelAs<SwerlinUI>();
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(ui, nullptr);
    auto& graph = ui->getGraph();
    ASSERT_EQ(graph.getBounds().getWidth(), 596);
    ASSERT_EQ(graph.getBounds().getHeight(), 400);
    setLowPassAt1k(*effect);
    bench.pump(50);
    // Many redraws pass before the comparison, so a curve that eases towards its target has time
    // to arrive.
    for (int redraw = 0; redraw < 40; ++redraw)
        graph.refreshGraph();

    struct Column
    {
        double hz;
        float atWidth;
    };
    // The second number is the expected place as a share of the width: 0.537 * 596 puts 1 kHz at
    // about pixel 320. The tolerance of 0.002 is a little over one pixel.
    for (const auto& c : { Column { 100.0, 0.206f }, Column { 500.0, 0.424f }, Column { 1000.0, 0.537f } })
    {
        const float x = graph.frequencyToPixelX((float) c.hz);
        EXPECT_NEAR(x / 596.0f, c.atWidth, 0.002f) << c.hz;
        const double gain = measuredGainDb(bench, c.hz);
        // The audio thread was never started here, as measuredGainDb requires. The comparison is
        // in pixels, with the measured gain sent through the graph's own level axis.
        EXPECT_NEAR(curveYAt(graph, x), graph.levelToPixelY((float) gain), 2.0f) << c.hz << " Hz at " << gain;
    }
}

TEST(SwerlinUIResponse, TheLiveSpectrumShowsTheCutTone)
{
    EditorBench bench(P::typeNumber, headless());
    auto* effect = bench.effectAs<SwerlinProcessor>();
    auto* ui = bench.panelAs<SwerlinUI>();
    ASSERT_NE(ui, nullptr);
    setLowPassAt1k(*effect);
    auto& graph = ui->getGraph();

    // Two tones at -12 dBFS each, running on from block to block.
    const float amplitude = juce::Decibels::decibelsToGain(-12.0f);
    bench.startAudio([&](juce::AudioBuffer<float>& b, int block) {
        // Time is worked out from the block number, which keeps the phase continuous as long as
        // all blocks have the same length.
        const double start = (double) block * b.getNumSamples();
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = (start + i) / rate;
            const auto v = (float) ((double) amplitude
                                    * (std::sin(juce::MathConstants<double>::twoPi * 100.0 * t)
                                       + std::sin(juce::MathConstants<double>::twoPi * 5000.0 * t)));
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, v);
        }
    });
    ASSERT_TRUE(bench.waitForBlocks(200));
    bench.pump(300);
    // Both columns are read while the audio still runs, so the spectrum has had no chance to fall
    // back.
    const int low = spectrumTop(graph, juce::roundToInt(graph.frequencyToPixelX(100.0f)));
    const int high = spectrumTop(graph, juce::roundToInt(graph.frequencyToPixelX(5000.0f)));
    bench.stopAudio();
    EXPECT_LT(low, graph.getHeight() - 20) << "the passed tone shows";
    // Rows count downwards, so the weaker tone has the larger number. At a height of 400 the gap
    // must be at least 80 rows.
    EXPECT_GE(high - low, 0.2 * graph.getHeight()) << low << " / " << high;
}

TEST(SwerlinUIResponse, APressOnTheOneKilohertzLineMovesCutoffThereAndTheEffectFollowsTheCurve)
{
    EditorBench bench(P::typeNumber, headless());
    auto* effect = bench.effectAs<SwerlinProcessor>();
    auto* ui = bench.panelAs<SwerlinUI>();
    ASSERT_NE(ui, nullptr);
    setLowPassAt1k(*effect);
    auto& cutoff = *effect->getMidiParam(P::freqIndex);
    // Starts well away from 1 kHz, so that only the press can bring the cutoff there.
    cutoff.setParamValue(5000.0f);
    auto& graph = ui->getGraph();
    bench.startAudio();
    ASSERT_TRUE(bench.waitForBlocks(20));
    graph.refreshGraph();

    const float x = graph.frequencyToPixelX(1000.0f);
    // The point is in the coordinates of the graph's parent and rounded to whole pixels, which is
    // why the cutoff is met only to within 15 Hz.
    const auto at = graph.getPosition() + juce::Point<float>(x, graph.levelToPixelY(0.0f)).roundToInt();
    bench.click(at);
    EXPECT_NEAR(cutoff.getParamValue(), 1000.0f, 15.0f);
    const auto handle = graph.computeIndicators();
    ASSERT_TRUE(handle.has_value());
    EXPECT_NEAR(handle->base.x, (float) at.x - (float) graph.getX(), 1.0f);

    // After the ramp, the running effect at 1 kHz is what the curve shows there.
    ASSERT_TRUE(bench.waitForBlocks(bench.getBlocksRun() + 40));
    bench.stopAudio();
    bench.pump(50);
    for (int redraw = 0; redraw < 40; ++redraw)
        graph.refreshGraph();
    // The audio has been stopped above, because measuredGainDb renders through the same effect
    // itself.
    EXPECT_NEAR(measuredGainDb(bench, 1000.0), curveDbAt(graph, x), 0.5);
}

TEST(SwerlinEditorThreads, ThePanelPaintsAndTakesPressesWhileItsEffectRuns)
{
    EditorBench bench(P::typeNumber, headless());
    auto* ui = bench.panelAs<SwerlinUI>();
    ASSERT_NE(ui, nullptr);
    bench.startAudio();
    // Away from the selectors' row, whose menus would open.
    bench.paintAndClickAcross(30, [ui](int i) {
        ui->getGraph().refreshGraph();
        // Steps 10, 30, 50 and so on choose items 0, 1, 2 and onwards, wrapping after the twelfth.
        // The synchronous notification makes the change at once, while the audio thread is
        // processing.
        if (i % 20 == 10)
            ui->getGraph().topologyBox.setSelectedItemIndex((i / 20) % 12, juce::sendNotificationSync);
    });
    bench.stopAudio();
    // Without any block run, the test would have shown nothing about the two threads together.
    EXPECT_GT(bench.getBlocksRun(), 0);
}
