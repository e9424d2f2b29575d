/*
 * Checks the chorus and flanger panels: fixed layouts, which parameters the graph axes control,
 * and displays that must agree with the running audio. The harness runs blocks through a processor
 * first; the panel is then painted into an image and its pixels are compared with the processor's
 * state. For the chorus that state is the published delay, turned into a pixel column, and for the
 * flanger it is the stereo image of the wet signal. The goniometer is also pressed, to show that
 * it writes parameters as well as displaying sound.
 */
#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/FlangerProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "ui/effects/modulation/ChorusUI.h"
#include "ui/effects/modulation/FlangerUI.h"
#include "ui/effects/ScopePixels.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;

// The column of the first pixel in row y that has the colour (none: -1).
int columnOf(const juce::Image& image, int y, juce::Colour colour)
{
    // The match is exact, so a pixel blended by anti-aliasing does not count, and the leftmost hit
    // in the row wins.
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt(x, y) == colour)
            return x;
    return -1;
}

// Runs just the overlay pass on a transparent image, so the sliders and the graph cannot add
// pixels of the colours searched for.
juce::Image paintMarker(ChorusUI& ui)
{
    juce::Image image(juce::Image::ARGB, ui.getWidth(), ui.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    ui.paintOverChildren(g);
    return image;
}
} // namespace

TEST(ChorusUI, LaysOutFourSlidersUnderTheGraphAndLeavesStereoUnplaced)
{
    ChorusProcessor chorus;
    std::unique_ptr<juce::AudioProcessorEditor> editor(chorus.createEditor());
    ASSERT_NE(editor, nullptr);
    std::unique_ptr<juce::Component> native(chorus.createNativeUI());
    auto* ui = dynamic_cast<ChorusUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), Bounds(0, 0, 450, 200));
    EXPECT_EQ(ui->getGraph().getBounds(), Bounds(0, 0, 450, 100));
    using C = ChorusProcessor;
    const int order[] = { C::mixIndex, C::freqIndex, C::delayIndex, C::depthIndex };
    // 450 / 4 is cut to 112, so the last column ends at 448. In height, 4 px are left free above
    // and below: 100 + 4 = 104 and 200 - 104 - 4 = 92.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ui->getSlider(order[i]).getBounds(), Bounds(112 * i, 104, 112, 92)) << "column " << i;
    EXPECT_TRUE(ui->getSlider(C::stereoIndex).getBounds().isEmpty());
    EXPECT_FALSE(ui->isTimerRunning());
}

TEST(ChorusUI, TheMarkerFollowsThePublishedDelay)
{
    ChorusProcessor chorus;
    EffectHarness harness(chorus);
    harness.prepare(48000.0, 512);
    ChorusUI ui(&chorus);
    const auto noise = [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, 7 + i, 0.5f); };

    // No depth: the delay is the one sample of write-ahead and the lines meet.
    chorus.getMidiParam(ChorusProcessor::depthIndex)->setParamValue(0.0f);
    // At a delay of p = 1 sample the line moves by 2 * 1 / 48000 * 450 = 0.02 px, far less than
    // the one pixel allowed below.
    harness.processBlocks(20, noise);
    auto image = paintMarker(ui);
    EXPECT_EQ(columnOf(image, 20, juce::Colours::white), 225);
    EXPECT_NEAR(columnOf(image, 20, juce::Colours::yellowgreen), 225, 1);

    // 25 ms at full depth: the delay swings over 0 .. 2400 samples and the line sits 2p / L of the width left
    // of the centre.
    chorus.getMidiParam(ChorusProcessor::delayIndex)->setParamValue(25.0f);
    chorus.getMidiParam(ChorusProcessor::depthIndex)->setParamValue(100.0f);
    float longest = 0.0f;
    // 400 blocks last about 4.3 s, time for the slow swing to come close to its peak, which the
    // check on the longest delay relies on.
    harness.processBlocks(400, noise, [&](const juce::AudioBuffer<float>&, int block) {
        const float p = chorus.getPublishedLag();
        // A failed ASSERT leaves this callback but not the test, so the later blocks still run.
        ASSERT_GE(p, 0.0f) << "block " << block;
        // The line's read trails the next write by one sample at no delay.
        ASSERT_LE(p, 2401.0f) << "block " << block;
        longest = juce::jmax(longest, p);
        // Painting is limited to every 40th block, ten pictures in all, while the range of the
        // delay is checked on each block.
        if (block % 40 != 0)
            return;
        const auto marker = paintMarker(ui);
        const double expected = 225.0 - 2.0 * (double) p / 48000.0 * 450.0;
        EXPECT_NEAR(columnOf(marker, 20, juce::Colours::yellowgreen), expected, 1.0) << "block " << block;
    });
    EXPECT_GT(longest, 2000.0f);
    // This is the L in the marker formula; the expected column above is right only while the line
    // holds 48000 samples.
    EXPECT_EQ(chorus.getPublishedLineLength(), 48000);
}

TEST(FlangerUI, LaysOutGraphKnobsAndGoniometerWithItsTooltip)
{
    FlangerProcessor flanger;
    std::unique_ptr<juce::AudioProcessorEditor> editor(flanger.createEditor());
    ASSERT_NE(editor, nullptr);
    FlangerUI ui(&flanger);
    using F = FlangerProcessor;
    EXPECT_EQ(ui.getBounds(), Bounds(0, 0, 500, 200));
    EXPECT_EQ(ui.getGraph().getBounds(), Bounds(15, 0, 230, 110));
    EXPECT_EQ(ui.getSlider(F::depthIndex).getBounds(), Bounds(0, 0, 15, 110));
    EXPECT_EQ(ui.getSlider(F::freqIndex).getBounds(), Bounds(15, 110, 230, 15));
    const int knobs[] = { F::mixIndex, F::warpIndex, F::tearIndex, F::toneIndex };
    // Four knobs share the graph's 230 px: 230 / 4 is cut to 57, and they start at the graph's
    // left edge, x = 15.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ui.getSlider(knobs[i]).getBounds(), Bounds(15 + 57 * i, 129, 57, 57)) << "knob " << i;
    EXPECT_EQ(ui.getGoniometer().getBounds(), Bounds(270, 0, 230, 185));
    EXPECT_EQ(ui.getSlider(F::spreadIndex).getBounds(), Bounds(255, 0, 15, 185));
    EXPECT_EQ(ui.getSlider(F::feedbackIndex).getBounds(), Bounds(270, 185, 230, 15));
    EXPECT_EQ(ui.getTooltip(), "Flanger\nA flanger creates a subtle audio doubling effect.  We use stereo spreading "
                               "and feedback to heighten the effect.");
    EXPECT_EQ(ui.getGraph().getParamX(), flanger.getMidiParam(F::freqIndex));
    EXPECT_EQ(ui.getGraph().getParamY(), flanger.getMidiParam(F::depthIndex));
}

TEST(FlangerUI, TheGoniometerShowsTheWetSignalAndSetsFeedbackAndSpread)
{
    RefreshReadiness::ScopedForce ready;
    FlangerProcessor flanger;
    EffectHarness harness(flanger);
    harness.prepare(48000.0, 512);
    FlangerUI ui(&flanger);
    auto& scope = ui.getGoniometer();

    // Mono wet signal: every lit point on the L = R diagonal.
    flanger.getMidiParam(FlangerProcessor::spreadIndex)->setParamValue(0.0f);
    const auto noise = Signals::stereoNoise(512 * 8, 11, -0.8f, 0.8f);
    // Block i copies samples 512 * i onwards, so the eighth ends exactly at the 4096 samples
    // prepared.
    harness.processBlocks(8, [&](juce::AudioBuffer<float>& b, int i) {
        for (int c = 0; c < 2; ++c)
            b.copyFrom(c, 0, noise, c, 512 * i, 512);
    });
    const auto frame = ScopePixels::paintOneFrame(scope);
    // Without enough lit points the diagonal check would pass on an empty frame.
    ASSERT_GT(frame.lit.size(), 50u);
    EXPECT_EQ(ScopePixels::countFartherThan(frame, 1.0), 0u);

    // A quarter of the way across gives feedback 0.25; a quarter of the way down gives spread
    // 0.75, as the vertical axis grows upwards.
    scope.mouseDown(ToolkitEvents::at(scope, { 230.0f / 4.0f, 185.0f / 4.0f }));
    scope.mouseUp(ToolkitEvents::at(scope, { 230.0f / 4.0f, 185.0f / 4.0f }));
    EXPECT_NEAR(flanger.getMidiParam(FlangerProcessor::feedbackIndex)->getValue(), 0.25f, 0.02f);
    EXPECT_NEAR(flanger.getMidiParam(FlangerProcessor::spreadIndex)->getValue(), 0.75f, 0.02f);
}
