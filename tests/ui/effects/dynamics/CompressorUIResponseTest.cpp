// The compressor's panel on a bench: what its graphs show is held against what the running effect does.
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/EnvFollowerProcessor.h"
#include "effects/dynamics/MultibandCompressor.h"
#include "support/EditorBench.h"
#include "support/Meters.h"
#include "support/Signals.h"
#include "ui/effects/dynamics/CompressorUI.h"
#include "ui/effects/dynamics/EnvFollowerUI.h"
#include "ui/effects/dynamics/MBandCompressorUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using P = CompressorProcessor;
constexpr double rate = 48000.0;

// The bench runs at the same rate the sine and the meters below are given; with another rate the
// tones would come out at the wrong frequency.
EditorBench::Options headless()
{
    EditorBench::Options options;
    options.sampleRate = rate;
    options.window = EditorBench::Window::forcedReady;
    return options;
}

void set(P& comp, int index, float value) { comp.getMidiParam(index)->setParamValue(value); }

// A sine of the given RMS level that runs on from block to block.
EffectHarness::Fill sine(double hz, double rmsDb)
{
    // A sine's peak is the square root of 2 times its RMS value, so -10 dB RMS becomes an
    // amplitude of about 0.447.
    const auto amplitude = (float) (std::sqrt(2.0) * std::pow(10.0, rmsDb / 20.0));
    // The lambda is mutable because it counts the samples already written and derives the next
    // block's starting phase from them, so no block edge makes a click.
    return [=, at = 0](juce::AudioBuffer<float>& b, int) mutable {
        Signals::sine(b, hz, rate, amplitude, juce::MathConstants<double>::twoPi * hz * at / rate);
        at += b.getNumSamples();
    };
}

// Takes the mean square from index from to the end, so from must be less than y.size(). The floor
// of 1.0e-30 turns pure silence into -300 dB instead of minus infinity.
double rmsDb(const std::vector<float>& y, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        sum += (double) y[i] * (double) y[i];
    return 10.0 * std::log10(std::max(sum / (double) (y.size() - from), 1.0e-30));
}

// Renders seconds of the fill in frames of 1/25 s, the panel painting after each as the screen would.
std::vector<float> runPainting(EditorBench& bench, double seconds, EffectHarness::Fill fill)
{
    std::vector<float> y;
    // One frame is 48000 / 25 = 1920 samples, so a second takes 25 frames. The loop adds whole
    // frames, so a length that isn't a multiple of 1/25 s is rounded up.
    const int frame = (int) (rate / 25.0);
    for (int done = 0; done < (int) (seconds * rate); done += frame)
    {
        const auto out = bench.getHarness().render(frame, fill);
        y.insert(y.end(), out.begin(), out.end());
        bench.snapshot();
    }
    return y;
}
} // namespace

TEST(CompressorUIResponse, APressOnTheCurveSetsItAndTheGraphsFollowTheRunningCompressor)
{
    EditorBench bench(P::typeNumber, headless());
    auto* comp = bench.effectAs<P>();
    auto* ui = bench.panelAs<CompressorUI>();
    ASSERT_NE(ui, nullptr);
    set(*comp, P::kneeIndex, 0.0f);
    set(*comp, P::usePeakIndex, 0.0f);
    set(*comp, P::attackIndex, 1.0f);
    set(*comp, P::releaseIndex, 50.0f);
    set(*comp, P::enableEqIndex, 0.0f);
    ui->responseButton.triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the curve is
    // visible and has its bounds.
    bench.pump(20);
    auto& curve = *ui->transferCurve;
    ASSERT_TRUE(curve.isVisible());

    // The click is given in the panel's coordinates, so the curve's position is added to the point
    // chosen inside the curve.
    const auto at =
        curve.getPosition()
        + juce::Point<float>(0.722f * (float) curve.getWidth(), 0.481f * (float) curve.getHeight()).roundToInt();
    bench.click(at);
    EXPECT_NEAR(comp->getMidiParam(P::thresholdIndex)->getParamValue(), -20.0f, 0.3f);
    EXPECT_NEAR(comp->getMidiParam(P::ratioIndex)->getParamValue(), 0.75f, 0.005f);

    const auto y = runPainting(bench, 1.0, sine(1000.0, -10.0));
    // With no knee, the 10 dB above the -20 dB threshold are cut by 0.75 of their size: 7.5 dB of
    // reduction, and -20 + 2.5 = -17.5 dB out. Only the last 0.2 s are measured, when the attack
    // has settled.
    EXPECT_NEAR(rmsDb(y, y.size() - (size_t) (0.2 * rate)), -17.5, 0.3);
    EXPECT_NEAR(curve.getMarkerPosition().x, curve.get_X_for_db(-10.0f), 3.0f);
    EXPECT_NEAR(curve.getMarkerPosition().y, curve.get_Y_for_db(-17.5f), 3.0f);

    auto& history = ui->historyGraph;
    EXPECT_NEAR(history.getLastInputY(), history.get_Y_for_dB(-10.0f), 2.0f);
    EXPECT_NEAR(history.getLastOutputY(), history.get_Y_for_dB(-17.5f), 2.0f);
    EXPECT_NEAR(history.getLastGrY(), history.get_Y_for_GR(-7.5f), 2.0f);
}

TEST(CompressorUIResponse, AuditionWithTheDetectorEqualiserHighPassingPutsABassToneFarDown)
{
    EditorBench bench(P::typeNumber, headless());
    auto* comp = bench.effectAs<P>();
    auto* ui = bench.panelAs<CompressorUI>();
    ASSERT_NE(ui, nullptr);
    ui->inputButton.triggerClick();
    bench.pump(20);
    ASSERT_TRUE(ui->auditionButton.isVisible());

    // Band 0 alone, made a 24 dB/octave high-pass at 1 kHz in the band panel under the graph.
    auto& eq = comp->sidechainEQ;
    // The comparison is evaluated first and its result goes to both flags, so band 0 is switched
    // on and all the others off.
    for (int b = 0; b < eq.getNumBands(); ++b)
        eq.getBand(b).set = eq.getBand(b).enabled = b == 0;
    ParaFreqGraph::selectBand(eq, 0);
    bench.pump(20);
    auto& band = *ui->eqBandControls;
    band.refreshUI();
    // The type is picked through the combo's own menu callback. Item i is passed as i + 1, since a
    // JUCE menu returns 0 when it is dismissed without a choice.
    for (int i = 0; i < band.typeCombo.getNumItems(); ++i)
        if (band.typeCombo.getItemId(i) == HP)
            QV_IconComboBox::myMenuCallback(i + 1, &band.typeCombo);
    ASSERT_EQ(eq.getBand(0).getFilterType(), HP);
    band.freqSlider.getMidiParam()->setParamValue(1000.0f);
    band.slopeSlider.getMidiParam()->setParamValue(24.0f);
    // Shows that the band panel's knob is bound to band 0's own parameter, so the values set above
    // reached the equaliser under test.
    ASSERT_EQ(band.freqSlider.getMidiParam(), eq.getMidiParam(BalvaneEQAP::firstBandParam(0)));
    set(*comp, P::enableEqIndex, 0.0f);

    bench.click(ui->enableEqButton.getBounds().getCentre());
    EXPECT_EQ(comp->getMidiParam(P::enableEqIndex)->getParamValue(), 1.0f);
    ui->auditionButton.triggerClick();
    bench.pump(20);
    ASSERT_TRUE(comp->audition.load());

    // Gives the output tone relative to the input, in dB: sqrt(2) * 0.1 is the peak of a -20 dB
    // RMS sine. The first half second is left out so that the start of the tone doesn't count.
    const auto level = [&](double hz) {
        const auto y = runPainting(bench, 1.0, sine(hz, -20.0));
        const std::vector<float> tail(y.end() - (long) (0.5 * rate), y.end());
        return Meters::toDb(Meters::toneAmplitude(tail, hz, rate, 0.1) / (std::sqrt(2.0) * 0.1));
    };
    const double bass = level(100.0), treble = level(5000.0);
    // 100 Hz lies about 3.3 octaves under the 1 kHz corner, where a 24 dB/octave slope takes away
    // roughly 80 dB, so the limit of -30 dB leaves wide room.
    EXPECT_LT(bass, -30.0);
    EXPECT_GT(treble - bass, 30.0) << "the detector's signal comes out, the band above the high-pass with it";
}

TEST(DynamicsEditorThreads, PanelsPaintAndTakeClicksWhileTheirEffectsRun)
{
    for (int type : { P::typeNumber, MBandCompressorProcessor::typeNumber, EnvFollowerProcessor::typeNumber })
    {
        SCOPED_TRACE(type);
        EditorBench bench(type, headless());
        ASSERT_NE(bench.getPanel().getWidth(), 0);
        auto* ui = bench.panelAs<CompressorUI>();
        bench.startAudio();
        bench.paintAndClickAcross(0, [&](int i) {
            // Switches views every 15 steps, alternating the buttons: step 5 clicks the response
            // button, step 20 the input button, step 35 the response button again. For the other
            // two panels ui is null and only the parameter moves.
            if (ui != nullptr && i % 15 == 5)
            {
                (i / 15) % 2 == 0 ? ui->responseButton.triggerClick() : ui->inputButton.triggerClick();
                bench.pump(5);
            }
            bench.getEffect().getMidiParam(3)->updateValue((float) (i % 10) / 10.0f, true, 0.0);
        });
        bench.stopAudio();
        // Without this the test could pass with no audio block ever run next to the painting.
        EXPECT_GT(bench.getBlocksRun(), 0);
    }
}
