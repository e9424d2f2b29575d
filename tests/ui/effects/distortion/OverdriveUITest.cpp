/*
 * Checks the overdrive's panel first as a bare component, by the pixel layout of its parts, and
 * then on a bench with a tone running through the effect. The bench test clicks the drawn curve,
 * reads back the two parameters the click should set, and compares the change in measured output
 * level with the change in the compressor's own gain target. Both results are differences, so the
 * baseline level and gain target have to be taken before the click.
 */
#include "effects/distortion/OverdriveProcessor.h"
#include "support/EditorBench.h"
#include "ui/analysis/OscScope.h"
#include "support/Meters.h"
#include "ui/effects/distortion/OverdriveUI.h"
#include "ui/effects/dynamics/TransferCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Bounds = juce::Rectangle<int>;
using P = OverdriveProcessor;
} // namespace

TEST(OverdriveUI, TheDistortionTheEqualiserAndTheCompressorSideBySide)
{
    OverdriveProcessor overdrive;
    std::unique_ptr<juce::Component> native(overdrive.createNativeUI());
    auto* ui = dynamic_cast<OverdriveUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->getBounds(), Bounds(0, 0, 700, 220));
    EXPECT_EQ(ui->getScope().getBounds(), Bounds(24, 12, 280, 142));
    ASSERT_NE(ui->getEQPanel(), nullptr);
    EXPECT_EQ(ui->getEQPanel()->getBounds(), Bounds(308, 12, 140, 203));
    const std::pair<int, Bounds> controls[] = {
        { P::driveIndex, { 0, 0, 20, 220 } },        { P::fattenIndex, { 24, 158, 53, 62 } },
        { P::distBIndex, { 87, 158, 53, 62 } },      { P::distEIndex, { 246, 158, 53, 62 } },
        { P::thresholdIndex, { 455, 12, 15, 188 } }, { P::ratioIndex, { 472, 200, 188, 15 } },
        { P::postGainIndex, { 665, 12, 15, 188 } },  { P::mixIndex, { 682, 12, 15, 188 } },
    };
    for (const auto& [index, bounds] : controls)
        EXPECT_EQ(ui->getSlider(index).getBounds(), bounds) << index;
    // These parameters have a slider object but no place in this layout: empty bounds keep them
    // off the panel.
    for (int index : { (int) P::enabledIndex, (int) P::lowIndex, (int) P::hiIndex })
        EXPECT_TRUE(ui->getSlider(index).getBounds().isEmpty()) << index;
    // The loop relies on fattenIndex to distEIndex being consecutive parameter indices.
    for (int index = P::fattenIndex; index <= P::distEIndex; ++index)
        EXPECT_TRUE(ui->getSlider(index).forceKnob) << index;
}

TEST(OverdriveUI, APressOnTheCurveSetsThresholdAndRatioAndTheRunningLevelFollowsTheCurve)
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    EditorBench bench(P::typeNumber, options);
    auto* ui = bench.panelAs<OverdriveUI>();
    ASSERT_NE(ui, nullptr);
    auto* curve = dynamic_cast<TransferCurve*>(ui->getCurve());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->getBounds(), Bounds(472, 12, 188, 188));
    auto& overdrive = *bench.effectAs<OverdriveProcessor>();
    overdrive.getEnabledParam().setParamValue(1.0f);

    // A -10 dBFS 1 kHz sine, its level over the last of many blocks.
    auto phase = std::make_shared<double>(0.0);
    // Decibels to linear: 10^(-10/20) = 10^-0.5, about 0.316.
    const float amplitude = std::pow(10.0f, -0.5f);
    // The phase counts cycles, not radians, and is held by a shared pointer so that the tone runs
    // on without a jump between blocks, between the two processBlocks calls and between
    // measurements, even if the callable is copied.
    const auto fill = [phase, amplitude](juce::AudioBuffer<float>& b, int) {
        for (int i = 0; i < b.getNumSamples(); ++i, *phase += 1000.0 / 48000.0)
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, amplitude * (float) std::sin(juce::MathConstants<double>::twoPi * *phase));
    };
    // The first 400 blocks are discarded so that the compressor settles; the tone is measured on
    // channel 0 of the next 40.
    const auto levelDb = [&] {
        bench.getHarness().processBlocks(400, fill);
        std::vector<float> y;
        bench.getHarness().processBlocks(40, fill, [&y](const juce::AudioBuffer<float>& b, int) {
            y.insert(y.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
        return Meters::toDb(Meters::toneAmplitude(y, 1000.0, 48000.0, 0.2));
    };
    auto& compressor = overdrive.getCompressor();
    const double before = levelDb();
    const float gainBefore = compressor.getGainTargetFor(amplitude);

    // The horizontal position stands for the ratio, so three quarters of the width should give a
    // normalised 0.75; the height stands for the threshold.
    const auto at = juce::Point<float>(0.75f * (float) curve->getWidth(), curve->get_Y_for_db(-30.0f));
    // The point is computed in the curve's coordinates and has to be converted to the panel's.
    // Rounding to a whole pixel is one reason the threshold is compared with a tolerance.
    bench.click(ui->getLocalPoint(curve, at).roundToInt());
    EXPECT_NEAR(overdrive.getMidiParam(P::thresholdIndex)->getParamValue(), -30.0f, 0.5f);
    EXPECT_NEAR(overdrive.getMidiParam(P::ratioIndex)->getValue(), 0.75f, 0.01f);
    const float gainAfter = compressor.getGainTargetFor(amplitude);
    ASSERT_GT(gainAfter - gainBefore, 3.0f) << "the press compresses the tone";
    // The gain target grows as the level falls, hence the reversed subtraction: a target that
    // rises by 6 dB should lower the measured tone by 6 dB.
    EXPECT_NEAR(levelDb() - before, (double) (gainBefore - gainAfter), 1.0);
}
