// The Lumetra panel on a bench at 48 kHz: what its views draw is held against what the running effect does.
#include "effects/dynamics/LumetraAP.h"
#include "support/EditorBench.h"
#include "support/Meters.h"
#include "ui/effects/dynamics/CurveGraph.h"
#include "ui/effects/dynamics/HistoryGraph.h"
#include "ui/effects/dynamics/LumetraFFTBand.h"
#include "ui/effects/dynamics/LumetraUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// As a gain this is 0.01, the amplitude of the test sine.
const float minus40 = juce::Decibels::decibelsToGain(-40.0f);

EditorBench::Options headless()
{
    EditorBench::Options options;
    options.sampleRate = rate;
    options.window = EditorBench::Window::forcedReady;
    return options;
}

// Sines at the given frequencies and amplitude on both channels, running on from block to block.
EffectHarness::Fill tones(std::vector<double> hz, float amplitude)
{
    // The running sample count lives in the closure, so the phase carries on across block borders
    // instead of jumping back to zero. The amplitude is for each tone, so two tones at 0.05 can
    // peak near 0.1.
    return [hz, amplitude, at = juce::int64(0)](juce::AudioBuffer<float>& b, int) mutable {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            double v = 0.0;
            for (double f : hz)
                v += std::sin(juce::MathConstants<double>::twoPi * f * (double) (at + i) / rate);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, (float) ((double) amplitude * v));
        }
        at += b.getNumSamples();
    };
}

// The level in dB, against the input, of a tone in the last 0.1 s of `seconds` of output. Only while the
// bench's second thread is stopped.
double toneGainDb(EditorBench& bench, const EffectHarness::Fill& fill, double hz, float amplitude, double seconds)
{
    // Everything before the tail only gives the effect time to settle. The tail is 4800 samples,
    // so `seconds` must be at least 0.1; it holds 100 whole cycles at 1 kHz and 10 at 100 Hz.
    const auto y = bench.getHarness().render((int) (seconds * rate), fill);
    const std::vector<float> tail(y.end() - (int) (0.1 * rate), y.end());
    return Meters::toDb(Meters::toneAmplitude(tail, hz, rate, 0.1) / (double) amplitude);
}

// The curve's y at a column, between the points on either side of it.
float curveYAt(const CurveGraph& curve, float x)
{
    // Finds the first segment that ends at or beyond x and interpolates in it, so the points must
    // run from left to right: between (10, 100) and (20, 80), x = 15 gives 90. Past the last point
    // its y is returned, and with no points -1. The jmax keeps two points at the same x from
    // dividing by zero.
    const auto& points = curve.getCurvePoints();
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x >= x)
        {
            const auto a = points[i - 1], b = points[i];
            return a.y + (b.y - a.y) * (x - a.x) / juce::jmax(1.0e-6f, b.x - a.x);
        }
    return points.empty() ? -1.0f : points.back().y;
}

void paintView(juce::Component& c)
{
    // A view without size still gets a one-pixel image to paint on.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paint(g);
}

// Runs the sine for about a second, painting the views as the vertical blank would.
void runWhilePainting(EditorBench& bench, LumetraUI& ui, const EffectHarness::Fill& fill, int blocks)
{
    bench.startAudio(fill);
    // The target counts from the blocks already run, so the helper does not depend on what the
    // bench did before.
    const int target = bench.getBlocksRun() + blocks;
    while (bench.getBlocksRun() < target)
    {
        // Painting every few blocks keeps the views reading while audio runs. ASSERT_TRUE needs a
        // void function, and a timeout leaves only this helper, not the test that called it.
        ASSERT_TRUE(bench.waitForBlocks(bench.getBlocksRun() + 4, 20000));
        paintView(ui.getCurve());
        paintView(ui.getHistory());
        paintView(ui.getBand());
    }
    // Audio stops before the last paints, so these show the final values, and the caller may then
    // use toneGainDb.
    bench.stopAudio();
    paintView(ui.getCurve());
    paintView(ui.getHistory());
}
} // namespace

TEST(LumetraUIResponse, TheCurveTrailAndHistoryShowTheGainTheEffectGivesAndADraggedNodeChangesIt)
{
    EditorBench bench(LumetraAP::typeNumber, headless());
    auto* ui = bench.panelAs<LumetraUI>();
    ASSERT_NE(ui, nullptr);
    auto& curve = ui->getCurve();
    auto& history = ui->getHistory();
    // The default curve takes -40 dB in to -20 dB out, a gain of 20 dB. The later checks ask for
    // 19 within 1.5, so that the drawn dot, the history and the measured output must all agree
    // with it.
    const float x40 = curve.inputToX(-40.0f);
    EXPECT_NEAR(curveYAt(curve, x40), curve.outputToY(-20.0f), 1.0f);

    const auto sine = tones({ 1000.0 }, minus40);
    // The cast applies to the rate before the division, so this is the whole number of blocks in
    // one second.
    runWhilePainting(bench, *ui, sine, (int) rate / bench.getHarness().getBlockSize());
    ASSERT_TRUE(curve.hasTrail());
    const auto dot = curve.getNewestDot();
    EXPECT_NEAR(dot.y, curveYAt(curve, dot.x), 6.0f) << dot.toString();
    EXPECT_NEAR(toneGainDb(bench, sine, 1000.0, minus40, 0.3), 19.0, 1.5);

    // The newest history column: the gain the processor queued, drawn at its height in the gain strip.
    const float g = history.gainAt(history.newestIndex());
    EXPECT_NEAR(g, 19.0f, 1.5f);
    const auto& image = history.getHistoryImage();
    const int column = image.getWidth() - 2;
    int drawnAt = -1;
    // Scans down the gain strip, which ends at the separator's fraction of the height, and keeps
    // the first row that has any ink. If nothing is drawn, drawnAt stays -1.
    for (int y = 0; y < (int) (history.getSeparator() * (float) history.getHeight()); ++y)
        if (image.getPixelAt(column, y).getAlpha() > 0)
            drawnAt = drawnAt < 0 ? y : drawnAt;
    EXPECT_NEAR((float) drawnAt, history.gainToY(g), 2.0f);

    // The middle node, -40 dB in, dragged down to -40 dB out: unity gain within half a second.
    const auto node = curve.getPosition().toFloat()
                      + juce::Point<float>(curve.get_control_x(1), curve.get_control_y(1));
    const auto target = curve.getPosition().toFloat() + juce::Point<float>(x40, curve.outputToY(-40.0f));
    bench.drag(node.roundToInt(), target.roundToInt());
    EXPECT_NEAR(toneGainDb(bench, sine, 1000.0, minus40, 0.5), 0.0, 1.5);
    EXPECT_NEAR(curveYAt(curve, x40), curve.outputToY(-40.0f), 1.0f);
}

TEST(LumetraUIResponse, TheBandsBrightestColumnIsTheTonesFrequency)
{
    EditorBench bench(LumetraAP::typeNumber, headless());
    auto* ui = bench.panelAs<LumetraUI>();
    ASSERT_NE(ui, nullptr);
    auto& band = ui->getBand();
    runWhilePainting(bench, *ui, tones({ 1000.0 }, 0.05f), 100);
    paintView(band);

    const auto& gradient = band.getSpectrumGradient();
    float brightest = -1.0f;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < gradient.getNumColours(); ++i)
    {
        const float alpha = gradient.getColour(i).getFloatAlpha();
        // Neighbouring stops can share the top alpha, so the middle of the brightest group is
        // taken. A clearly brighter stop starts a new group and is then counted in it below:
        // alphas 0.2, 0.8, 0.8 at 0.50, 0.53, 0.54 give 0.535.
        if (alpha > brightest + 1.0e-4f)
        {
            brightest = alpha;
            sum = 0.0;
            count = 0;
        }
        if (std::abs(alpha - brightest) <= 1.0e-4f)
        {
            sum += gradient.getColourPosition(i);
            ++count;
        }
    }
    // Silence has alpha 0 at every stop, so a positive peak shows that the tone reached the band.
    ASSERT_GT(brightest, 0.0f);
    const float w = (float) band.getWidth();
    // 0.537 is where the axis puts 1000 Hz, and six pixels are the width of one bin.
    EXPECT_NEAR((float) (sum / count) * w, 0.537f * w, 6.0f) << count << " stops at alpha " << brightest;
}

TEST(LumetraUIResponse, ALowEdgeDraggedToTheFiveHundredHertzLineSetsItAndAuditionDropsTheLowBand)
{
    EditorBench bench(LumetraAP::typeNumber, headless());
    auto* effect = bench.effectAs<LumetraAP>();
    auto* ui = bench.panelAs<LumetraUI>();
    ASSERT_NE(ui, nullptr);
    auto& lo = *effect->getMidiParam(LumetraAP::loCrossoverIndex);
    lo.setParamValue(200.0f);
    // The high edge is placed well above 500 Hz, so it does not stop the low edge on its way
    // there.
    effect->getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(2000.0f);
    auto& band = ui->getBand();
    const int y = band.getY() + 15;
    bench.drag({ band.getX() + (int) band.frequencyToX(200.0f), y },
               { band.getX() + juce::roundToInt(band.frequencyToX(500.0f)), y });
    // The mouse moves in whole pixels, so the edge lands near 500 Hz rather than exactly on it.
    EXPECT_NEAR(lo.getParamValue(), 500.0f, 15.0f);

    bench.click(ui->getAuditionButton().getBounds().getCentre());
    bench.pump(20);
    ASSERT_TRUE(effect->bandOnly.load());
    // After the drag 100 Hz lies below the low edge and 1000 Hz between the edges. Both run
    // together, so comparing one with the other cancels the gain they have in common.
    const auto pair = tones({ 100.0, 1000.0 }, 0.05f);
    const double low = toneGainDb(bench, pair, 100.0, 0.05f, 1.0);
    const double mid = toneGainDb(bench, pair, 1000.0, 0.05f, 1.0);
    EXPECT_LE(low, mid - 24.0) << low << " / " << mid;
}
