/*
 * Checks the glitch panel's layout and the ring view's painting against a real processor. The
 * layout tests read component bounds, slider names and parameter bindings at the editor's size, at
 * sizes too small to lay out and at rack row heights. The ring view tests feed a constant level
 * through RunningGlitch, render the view into an image and compare single pixels with the
 * background, so they depend on enough audio having run before the view is painted. Seeded steps
 * and whole blocks make each run repeatable.
 */
#include "support/ComponentSearch.h"
#include "support/EffectHarness.h"

#include "effects/glitch/GlitchProcessor.h"
#include "ui/effects/repeat/GlitchMachineUI.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;
using P = GlitchProcessor;
constexpr double rate = 44100.0;
constexpr int block = 512;
// Four beats of half a second each at 44100 Hz give 88200 samples.
constexpr int measure = 88200; // 120 bpm, 4/4

// The glitch run as a slot runs it, fed a constant level on both channels.
struct RunningGlitch
{
    explicit RunningGlitch(float input) : level(input)
    {
        // A fixed seed makes the step rolls the same on each run; it is set before any block is
        // processed.
        glitch.getSequencer().setSeed(3);
        harness.prepare(rate, block);
    }
    void run(int samples)
    {
        // The division drops a partial block, so the effect may run up to 511 samples less than
        // asked: 1000 samples become one block of 512.
        harness.processBlocks(samples / block, [this](juce::AudioBuffer<float>& b, int) {
            for (int c = 0; c < b.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill(b.getWritePointer(c), level, b.getNumSamples());
        });
    }
    float level;
    GlitchProcessor glitch;
    // Declared after the glitch because it is built from a reference to it; members are destroyed
    // in reverse, so the harness goes first.
    EffectHarness harness { glitch };
};

juce::Image render(juce::Component& c)
{
    // The image starts cleared to transparent, so pixels the component leaves unpainted do not
    // hold stray memory.
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Sums the absolute red, green and blue differences, from 0 for equal colours to 765 for black
// against white. Alpha is not compared.
int distance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
           + std::abs(a.getBlue() - b.getBlue());
}
} // namespace

TEST(GlitchMachineUI, LaysOutTheColumnsAtItsEditorSizeAndKeepsItBelowFiftyPixels)
{
    GlitchProcessor glitch;
    std::unique_ptr<juce::AudioProcessorEditor> editor(glitch.createEditor());
    ASSERT_NE(editor, nullptr);
    auto* ui = findIn<GlitchMachineUI>(*editor);
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->getBounds().withZeroOrigin(), Bounds(0, 0, 900, 380));
    ui->resized();

    EXPECT_EQ(ui->getDryMeter().getBounds(), Bounds(0, 0, 40, 254));
    EXPECT_EQ(ui->getWetMeter().getBounds(), Bounds(860, 0, 40, 254));
    EXPECT_EQ(ui->getRingView().getBounds(), Bounds(44, 0, 541, 80));
    EXPECT_EQ(ui->getSequenceView().getBounds(), Bounds(44, 84, 541, 190));
    // The eight knobs share one row, 86 pixels high and ending at the panel's bottom edge. The x
    // checks after the loop pin the 4 pixel gaps that set the groups apart: pitch chance starts at
    // 44 + 268 + 4 = 316 and reverse chance at 44 + 469 + 4 = 517.
    for (int index : { P::lengthIndex, P::repeatsIndex, P::decayIndex, P::panIndex, P::pitchChanceIndex,
                       P::pitchShiftIndex, P::pitchRampIndex, P::reverseChanceIndex })
    {
        const auto b = ui->getSlider(index).getBounds();
        EXPECT_EQ(b.getWidth(), 67) << index;
        EXPECT_EQ(b.getY(), 294) << index;
        EXPECT_EQ(b.getBottom(), 380) << index;
        EXPECT_TRUE(ui->getSlider(index).forceKnob) << index;
    }
    EXPECT_EQ(ui->getSlider(P::lengthIndex).getX(), 44);
    EXPECT_EQ(ui->getSlider(P::pitchChanceIndex).getX(), 44 + 4 * 67 + 4);
    EXPECT_EQ(ui->getSlider(P::reverseChanceIndex).getX(), 44 + 7 * 67 + 4);
    EXPECT_EQ(ui->getLfoGraph().getBounds(), Bounds(604, 0, 252, 65));
    EXPECT_EQ(ui->getFilterGraph().getBounds(), Bounds(606, 84, 252, 175));
    EXPECT_EQ(ui->getEnvelopePanel().getBounds(), Bounds(591, 278, 267, 102));
    EXPECT_EQ(ui->getSlider(P::filterFreqIndex).getBounds(), Bounds(606, 259, 252, 15));
    EXPECT_EQ(ui->getSlider(P::filterLfoAmpIndex).getBounds(), Bounds(589, 0, 15, 65));
    // These sliders exist but take no room of their own in the layout; dry and wet are reached
    // through the sliders of the two meters, checked next.
    for (int index : { P::enabledIndex, P::dryIndex, P::wetIndex, P::firstFilterIndex, P::adsrAttackIndex })
        EXPECT_TRUE(ui->getSlider(index).getBounds().isEmpty()) << index;

    ASSERT_NE(ui->getDryMeter().getSlider(), nullptr);
    ASSERT_NE(ui->getWetMeter().getSlider(), nullptr);
    EXPECT_EQ(ui->getDryMeter().getSlider()->getName(), "Thru");
    EXPECT_EQ(ui->getWetMeter().getSlider()->getName(), "Glitches");
    // Same pointer, not just same value: moving the meter's slider moves the processor's own
    // parameter.
    EXPECT_EQ(ui->getDryMeter().getSlider()->getMidiParam(), glitch.getMidiParam(P::dryIndex));
    EXPECT_EQ(ui->getWetMeter().getSlider()->getMidiParam(), glitch.getMidiParam(P::wetIndex));
    EXPECT_EQ(ui->getSlider(P::pitchShiftIndex).getName(), "Amount");
    EXPECT_EQ(ui->getSlider(P::filterLfoAmpIndex).getName(), "%");
    EXPECT_EQ(ui->getSequenceView().getSequencer(), &glitch.getSequencer());
    EXPECT_EQ(ui->getLfoGraph().getParamX(), glitch.getMidiParam(P::filterLfoFreqIndex));
    EXPECT_EQ(ui->getLfoGraph().getParamY(), glitch.getMidiParam(P::filterLfoAmpIndex));
    EXPECT_TRUE(ui->getFilterGraph().responseTypeBox.isVisible());

    // Each dimension is tested by itself: here the height of 300 would do, and the width of 49
    // alone must stop the layout.
    ui->setSize(49, 300);
    EXPECT_EQ(ui->getRingView().getBounds(), Bounds(44, 0, 541, 80)) << "too narrow: the layout stays";
    ui->setSize(300, 49);
    EXPECT_EQ(ui->getSequenceView().getBounds(), Bounds(44, 84, 541, 190)) << "too low: the layout stays";
}

// A rack row's height takes its room from the step pattern: the knobs stay knobs with their captions under
// them, and the LFO graph still holds its waveform selector.
TEST(GlitchMachineUI, InARackRowTheKnobsAndTheLfoGraphKeepTheirLeastHeights)
{
    GlitchProcessor glitch;
    GlitchMachineUI ui(&glitch);
    for (const int height : { 150, 200 })
    {
        SCOPED_TRACE(height);
        ui.setSize(720, height);
        for (int index : { P::lengthIndex, P::panIndex, P::pitchChanceIndex, P::reverseChanceIndex })
        {
            // The bottom must meet the row's height exactly, while the height may grow above 44,
            // so any shortage of room has to come from elsewhere in the panel.
            const auto b = ui.getSlider(index).getBounds();
            EXPECT_GE(b.getHeight(), 44) << index;
            EXPECT_EQ(b.getBottom(), height) << index;
        }
        EXPECT_GT(ui.getSequenceView().getHeight(), 0);
        EXPECT_TRUE(ui.getLfoGraph().getLocalBounds().contains(ui.getLfoGraph().getSelector().getBounds()));
        EXPECT_LE(ui.getEnvelopePanel().getBottom(), height);
    }
}

TEST(StutterViewer, ColumnsRiseWithTheRingsLevelFromTheCentreLine)
{
    // The checked points lie on a straight line over octaves: with silence at nine octaves below
    // full scale, level 1 gives 9 / 15 = 0.6 and level 64, six octaves up, gives 15 / 15 = 1. An
    // input of 1.0e-4 is -80 dB, well under the floor.
    EXPECT_EQ(StutterViewer::levelOf(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(StutterViewer::levelOf(1.0f), 0.6f);
    EXPECT_FLOAT_EQ(StutterViewer::levelOf(64.0f), 1.0f);
    EXPECT_EQ(StutterViewer::levelOf(1.0e-4f), 0.0f) << "below -54 dB the column is flat";

    struct Case
    {
        float input;
        int topRow; // the highest row the shape covers at the centre column, of 80
    };
    // Silence leaves the centre line alone; full scale reaches 0.6 of the half height; 2^6 the top.
    for (const auto& c : { Case { 0.0f, 40 }, Case { 1.0f, 16 }, Case { 64.0f, 0 } })
    {
        SCOPED_TRACE(c.input);
        RunningGlitch t(c.input);
        // The ring holds two measures, so this writes it through twice and no column still shows
        // its initial content.
        t.run(2 * 2 * measure + 4 * block);
        StutterViewer view(&t.glitch);
        view.setSize(400, 80);
        const auto image = render(view);
        const auto background = view.findColour(StyleSheet::deepBackgroundColorId);
        for (int y = 4; y < 76; ++y)
        {
            // Rows within two pixels of either mirrored edge are skipped, since the outline there
            // is neither background nor fill. For level 1 these are rows 14 to 18 and 62 to 66.
            if (std::abs(y - c.topRow) <= 2 || std::abs(y - (80 - c.topRow)) <= 2)
                continue; // the outline
            // With a top row of 40 no row counts as inside, so for silence each row tested here
            // must look like background.
            const bool inside = y > c.topRow && y < 80 - c.topRow;
            const int d = distance(image.getPixelAt(200, y), background);
            // The whole ring lies outside the (empty) slice, dimmed to a quarter; the shine adds a little.
            if (inside)
                EXPECT_GT(d, 45) << "row " << y;
            else
                EXPECT_LT(d, 35) << "row " << y;
        }
        // Checked apart from the loop because the silent case skips rows 38 to 42 as outline.
        EXPECT_GT(distance(image.getPixelAt(200, 40), background), 45) << "the centre line";
    }
}

TEST(StutterViewer, OnTheRunningGlitchTheWrappedSliceDimsOnlyItsGap)
{
    // Only step 12 fires: half a measure from three quarters in, so that it runs past the measure's end and
    // wraps on screen, where one measure spans the width.
    RunningGlitch t(1.0f);
    t.glitch.getSequencer().setProbability(12, 1.0f);
    // 88200 + 71662 samples make 312 whole blocks, or 159744 samples. Step 12 of the second
    // measure spans 154350 to about 159862, so the run stops just before that step ends.
    t.run(measure + 13 * measure / 16);
    ASSERT_EQ(t.glitch.getSequencer().getCurrentStep(), 12);
    const int start = t.glitch.getRepeatStart(), end = t.glitch.getRepeatEnd();
    ASSERT_EQ(start, 12 * measure / 16);
    // The slice runs from 66150 to 110250, past the measure's 88200 samples; the end is left
    // unwrapped here and folded only for the screen.
    ASSERT_EQ(end, 12 * measure / 16 + measure / 2);

    StutterViewer view(&t.glitch);
    view.setSize(400, 80);
    // Folded into one measure the markers land at x 300 for the start and x 100 for the end, so
    // the slice covers both sides of the view and the gap lies between 100 and 300.
    const auto [xs, xe] = view.getMarkers();
    EXPECT_NEAR(xs, (double) (start % measure) / measure * 400.0, 1.0);
    EXPECT_NEAR(xe, (double) (end % measure) / measure * 400.0, 1.0);
    EXPECT_NEAR(view.getPlayLineX(), t.glitch.getPlayPosPercent() * 400.0f, 1.0f);

    const auto image = render(view);
    const auto background = view.findColour(StyleSheet::deepBackgroundColorId);
    // Just outside the gap the shape shows whole; just inside it, at a quarter of its contrast.
    const std::pair<int, int> edges[] = { { 96, 104 }, { 304, 296 } };
    // Each pair straddles one marker by four pixels, which leaves room for the marker line and
    // rounding.
    for (const auto& [outside, inside] : edges)
    {
        // Row 50 is inside the shape, which spans rows 16 to 64 at level 1, and clear of the
        // centre line at 40. A quarter of the contrast would give a ratio of 4; asking for 3
        // leaves a margin for the shine.
        const int lit = distance(image.getPixelAt(outside, 50), background);
        const int dimmed = distance(image.getPixelAt(inside, 50), background);
        EXPECT_GT(lit, 3 * dimmed) << outside << " against " << inside;
        EXPECT_GT(dimmed, 0) << inside;
    }
    // Row 77 lies below the shape's lower edge at 64, so the envelope does not tint the line's
    // colour.
    EXPECT_LT(distance(image.getPixelAt(view.getPlayLineX(), 77), view.findColour(StyleSheet::accentColorId)), 24)
        << "the play line";
}
