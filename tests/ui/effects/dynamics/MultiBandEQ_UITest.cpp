/*
 * Checks the four-band equaliser's panel: first its layout and slider bindings, then that moving
 * the sliders changes both the drawn spectrum and the sound. The second test has no threads of its
 * own. It alternates one audio block with one render pass, so the curve depends on the number of
 * passes and not on timing. The same 50 Hz tone runs before and after the drags, and picture rows
 * count from the top, so a quieter tone means a larger row number.
 */
#include "effects/dynamics/MultiBandEQ.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "ui/effects/dynamics/MultiBandEQ_UI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/analysis/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(MultiBandEQ_UI, LaysOutTheSpectrumOverFourBandSliders)
{
    MultiBandEQProcessor eq;
    std::unique_ptr<juce::Component> native(eq.createNativeUI());
    auto* ui = dynamic_cast<MultiBandEQ_UI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getName(), "MultiBand EQ");
    EXPECT_EQ(ui->getBounds(), juce::Rectangle<int>(0, 0, 450, 250));
    EXPECT_EQ(ui->spectrum->width.load(), 450);
    EXPECT_EQ(ui->spectrum->height.load(), 137);
    // A quarter of 450 is 112.5, cut to 112, so the sliders start at 0, 112, 224 and 336 and leave
    // two pixels free at the right.
    const juce::Rectangle<int> expected[] = {
        { 0, 137, 112, 112 }, { 112, 137, 112, 112 }, { 224, 137, 112, 112 }, { 336, 137, 112, 112 }
    };
    const QV_Slider* sliders[] = { &ui->lowSlider, &ui->midSlider, &ui->midHiSlider, &ui->hiSlider };
    const char* names[] = { "Low", "Mid", "Mid Hi", "Hi" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sliders[i]->getBounds(), expected[i]) << names[i];
        ASSERT_NE(sliders[i]->getMidiParam(), nullptr);
        EXPECT_EQ(sliders[i]->getMidiParam()->getName(64), names[i]);
    }
}

TEST(MultiBandEQ_UI, DraggingTheLowerBandsDownSilencesALowToneAndLowersItsCurve)
{
    const RefreshReadiness::ScopedForce ready; // the sliders paint for the review pictures
    MultiBandEQProcessor eq;
    EffectHarness harness(eq);
    harness.prepare(48000.0, 960); // a block per 20 ms pass
    MultiBandEQ_UI ui(&eq);

    const float amplitude = juce::Decibels::decibelsToGain(-6.0f);
    // The phase sits behind a shared pointer, so copies of this fill go on with one and the same
    // sine. A block of 960 samples holds exactly one cycle of 50 Hz.
    const auto fill = [amplitude, phase = std::make_shared<double>(0.0)](juce::AudioBuffer<float>& b, int) {
        Signals::sine(b, 50.0, 48000.0, amplitude, *phase);
        *phase += 2.0 * juce::MathConstants<double>::pi * 50.0 * b.getNumSamples() / 48000.0;
    };
    // Blocks and render passes in turn, as the audio and render threads would; then the spectrum's snapshot.
    const int W = ui.getWidth(), H = ui.spectrum->height.load(), column = (int) std::lround(0.134 * W);
    const auto curveAfter = [&](int passes, const juce::String& name) {
        for (int pass = 0; pass < passes; ++pass)
        {
            // The block comes first, so the render pass after it has new samples to work on.
            harness.processBlocks(1, fill);
            ui.spectrum->renderPass();
        }
        // The spectrum is drawn alone on a transparent image because the row is found by opacity;
        // the panel picture has a black ground and would hide it.
        juce::Image snapshot(juce::Image::ARGB, W, H, true, juce::SoftwareImageType());
        {
            juce::Graphics g(snapshot);
            ui.spectrum->paintOn(g);
        }
        juce::Image panel(juce::Image::ARGB, W, ui.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g(panel);
            g.fillAll(juce::Colours::black);
            ui.paintEntireComponent(g, false);
        }
        ReviewImages::write(panel, name);
        // The stroke over the trail is the column's most opaque pixel; the trail's older curves drift up and
        // fade above it.
        return AnalysisTestSupport::mostOpaqueRow(snapshot, column);
    };

    // Twenty-five passes are half a second of audio.
    const int before = curveAfter(25, "multiband-eq-editor-50hz");
    ASSERT_LT(before, H * 3 / 4) << "a -6 dBFS tone draws its curve well above the floor";

    for (auto* slider : { &ui.lowSlider, &ui.midSlider, &ui.midHiSlider })
    {
        const auto centre = slider->getLocalBounds().getCentre().toFloat();
        // The drag goes far beyond the slider's travel, so it ends at the lowest value, -80,
        // whatever the drag sensitivity.
        ToolkitEvents::pressAndDrag(*slider, centre, centre.translated(0.0f, 4000.0f));
        slider->mouseUp(ToolkitEvents::at(*slider, centre.translated(0.0f, 4000.0f),
                                          juce::ModifierKeys::leftButtonModifier, centre));
        EXPECT_NEAR(slider->getMidiParam()->getParamValue(), -80.0f, 0.01f) << slider->getMidiParam()->getName(64);
    }

    // The held curve falls a quarter of a decade per pass: 50 passes (a second) let it reach the new level.
    const int after = curveAfter(50, "multiband-eq-editor-50hz-lower-bands-cut");
    // With a height of 137 the curve must drop by at least 42 rows, since 0.3 * 137 = 41.1 is
    // rounded up.
    EXPECT_GE(after - before, (int) std::ceil(0.3 * H)) << "from row " << before << " to " << after;

    // The peak is taken over 20 more blocks, after the 50 above have let the new gains settle.
    float loudest = 0.0f;
    harness.processBlocks(20, fill, [&](const juce::AudioBuffer<float>& out, int) {
        loudest = juce::jmax(loudest, out.getMagnitude(0, 0, out.getNumSamples()));
    });
    // The floor of -200 dB gives total silence a finite level. The input is at -6 dB, so the peak
    // has to stay below about -66 dB.
    EXPECT_LT(juce::Decibels::gainToDecibels(loudest, -200.0f) - juce::Decibels::gainToDecibels(amplitude), -60.0f);
}
