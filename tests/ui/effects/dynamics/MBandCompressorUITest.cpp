/*
 * Checks the multiband compressor's panel in two ways: its handlers called directly on a loose
 * panel, and then real drags on a bench with the sound measured. In the rows a drag's height picks
 * the band and its x sets that band's threshold, while the knobs hold other parameters. The rows
 * run from high at the top to low at the bottom, the reverse of the parameter order. The second
 * test sets the low band through the panel and then renders tones, so it covers the whole way from
 * mouse to output.
 */
#include "effects/dynamics/MultibandCompressor.h"
#include "support/EditorBench.h"
#include "support/Meters.h"
#include "support/Signals.h"
#include "ui/effects/dynamics/MBandCompressorUI.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using M = MBandCompressorProcessor;
using R = juce::Rectangle<int>;

MidiParam& param(M& m, int index) { return *m.getMidiParam(index); }

// Sends a drag without a press before it, so the row has to come from the drag's own position.
void dragRows(BandedAudioLevelIndicators& rows, float x, float y) { rows.mouseDrag(ToolkitEvents::at(rows, { x, y })); }

EditorBench::Options headless()
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    return options;
}
} // namespace

TEST(MBandCompressorUI, LaysOutThreeKnobsAndTheRowsBoundToTheBands)
{
    M effect;
    // createNativeUI hands over ownership. The panel is declared after the effect it is bound to,
    // so it is destroyed first.
    std::unique_ptr<juce::Component> native(effect.createNativeUI());
    auto* ui = dynamic_cast<MBandCompressorUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), R(0, 0, 400, 200));
    EXPECT_EQ(ui->getKnobA().getBounds(), R(10, 20, 35, 35));
    EXPECT_EQ(ui->getKnobB().getBounds(), R(10, 60, 35, 35));
    EXPECT_EQ(ui->getKnobC().getBounds(), R(10, 100, 35, 35));
    EXPECT_EQ(ui->getBandRows().getBounds(), R(50, 20, 260, 120));
    EXPECT_EQ(ui->getKnobA().getMidiParam(), effect.getMidiParam(M::midMixIndex));
    EXPECT_EQ(ui->getKnobB().getMidiParam(), effect.getMidiParam(M::hiMixIndex));
    EXPECT_EQ(ui->getKnobC().getMidiParam()->getName(100), "Lo Ratio");

    auto& rows = ui->getBandRows();
    EXPECT_EQ(rows.thresholdOfRow(0)->getName(100), "Hi Threshold");
    EXPECT_EQ(rows.thresholdOfRow(1)->getName(100), "Mid Threshold");
    EXPECT_EQ(rows.thresholdOfRow(2)->getName(100), "Lo Threshold");
    EXPECT_EQ(rows.ratioOfRow(0)->getName(100), "Hi Ratio");

    // A drag in the top third sets the high band; x = 0 is its lowest threshold, a bar across the row.
    auto& hi = param(effect, M::hiThresholdIndex);
    // The rows are 260 by 120, so each is 40 high: y = 10, 50 and 100 fall in rows 0, 1 and 2. The
    // value is x / 260, so 130 gives 0.5.
    dragRows(rows, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ(hi.getParamValueProp(), 0.0f);
    EXPECT_FLOAT_EQ(hi.getParamValue(), hi.getCurrentRange().start);
    dragRows(rows, 130.0f, 50.0f);
    EXPECT_NEAR(param(effect, M::midThresholdIndex).getParamValueProp(), 0.5f, 0.001f);
    dragRows(rows, 260.0f, 100.0f);
    EXPECT_FLOAT_EQ(param(effect, M::loThresholdIndex).getParamValueProp(), 1.0f);

    // Off the rows, above and below: the nearest row, never a parameter outside the band's.
    const float loBefore = param(effect, M::loThresholdIndex).getParamValueProp();
    // Heights outside the rows are clamped: -300 goes to the top row and 900 to the bottom one,
    // with 65 / 260 = 0.25 and 195 / 260 = 0.75.
    dragRows(rows, 65.0f, -300.0f);
    EXPECT_NEAR(hi.getParamValueProp(), 0.25f, 0.001f);
    dragRows(rows, 195.0f, 900.0f);
    EXPECT_NEAR(param(effect, M::loThresholdIndex).getParamValueProp(), 0.75f, 0.001f);
    EXPECT_NE(loBefore, 0.75f);
    // Takes in both sides of the border at 40, the start of the last row at 80 and its final pixel
    // at 119.
    for (int y : { -1000, 0, 39, 40, 80, 119, 2000 })
        EXPECT_GE(rows.rowAt(y), 0) << y;

    // Too low for rows: drags do nothing.
    rows.setSize(260, 2);
    EXPECT_EQ(rows.rowAt(1), -1);
    dragRows(rows, 0.0f, 1.0f);
    EXPECT_NEAR(hi.getParamValueProp(), 0.25f, 0.001f);

    rows.setSize(260, 120);
    juce::Image image(juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    ui->paintEntireComponent(g, false);
}

TEST(MBandCompressorUI, TheLowRowAndKnobCSilenceABassToneAndLetTheTrebleThrough)
{
    EditorBench bench(M::typeNumber, headless());
    auto* ui = bench.panelAs<MBandCompressorUI>();
    auto* effect = bench.effectAs<M>();
    ASSERT_NE(ui, nullptr);
    for (int band : { 0, 1, 2 })
    {
        // Each band has seven parameters in a row, starting at its threshold: band 1 begins at
        // loThresholdIndex + 7, and the offsets pick one within the band.
        param(*effect, M::loThresholdIndex + 7 * band + M::kneeOffset).setParamValue(0.0f);
        param(*effect, M::loThresholdIndex + 7 * band + M::attackOffset).setParamValue(1.0f);
    }

    // The bottom row dragged to its left end, knob C to its top.
    auto& rows = ui->getBandRows();
    const auto rowsOrigin = rows.getPosition();
    // y = 100 lies in the bottom row, 80 to 119. The drag starts mid-row and ends at x = 0, the
    // lowest threshold.
    bench.drag(rowsOrigin + juce::Point<int>(130, 100), rowsOrigin + juce::Point<int>(0, 100));
    auto& knob = ui->getKnobC();
    const auto centre = knob.getBounds().getCentre();
    bench.drag(centre, centre - juce::Point<int>(0, 400), 20);
    EXPECT_FLOAT_EQ(param(*effect, M::loThresholdIndex).getParamValueProp(), 0.0f);
    EXPECT_FLOAT_EQ(param(*effect, M::loThresholdIndex + M::ratioOffset).getParamValue(), 1.0f);

    // Renders a full second to let the compressor settle, then measures the next half second. The
    // second fill starts its count at `rate`, so the sine carries on where the first one stopped.
    // Dividing by the amplitude makes 0 dB mean unchanged.
    const auto levelDb = [&](double hz) {
        constexpr float amplitude = 0.1f; // -20 dBFS
        const double rate = bench.getHarness().getSampleRate();
        bench.getHarness().render((int) rate, [&, at = 0](juce::AudioBuffer<float>& b, int) mutable {
            Signals::sine(b, hz, rate, amplitude, juce::MathConstants<double>::twoPi * hz * at / rate);
            at += b.getNumSamples();
        });
        const auto y = bench.getHarness().render(
            (int) (rate / 2), [&, at = (int) rate](juce::AudioBuffer<float>& b, int) mutable {
                Signals::sine(b, hz, rate, amplitude, juce::MathConstants<double>::twoPi * hz * at / rate);
                at += b.getNumSamples();
            });
        return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.1) / (double) amplitude);
    };
    EXPECT_LT(levelDb(50.0), -30.0);
    // Only the low band's threshold and ratio were moved, so a tone far above that band has to
    // come out as it went in.
    EXPECT_NEAR(levelDb(5000.0), 0.0, 1.0);
}
