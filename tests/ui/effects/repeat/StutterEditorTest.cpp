/*
 * Checks the stutter panel's layout and buttons, and how its measure view maps the mouse, draws
 * the recording and places the grain. StutterRig supplies a processor with a harness, and the
 * tests alternate between feeding audio and calling the view's mouse or timer methods directly. A
 * request made from the panel side is given a block to take effect before its result in the audio
 * is read. The last test follows a press through to the sound, comparing the output with a sweep
 * computed apart from the processor.
 */
#include "effects/stutter/StutterRig.h"

#include "ui/effects/repeat/StutterUI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;
using P = StutterProcessor;

// A sweep from 100 Hz to 5 kHz over one measure, from the measure's start.
void recordSweep(StutterRig& rig)
{
    // Phase and sample count live outside the callback, so the sweep runs on without a jump from
    // one block to the next.
    double phase = 0.0;
    juce::int64 n = 0;
    rig.harness.render(StutterRig::measure, [&](juce::AudioBuffer<float>& b, int) {
        for (int i = 0; i < b.getNumSamples(); ++i, ++n)
        {
            // The pitch rises by equal ratios: 100 Hz at the start, about 707 Hz at half the
            // measure and close to 5000 Hz at its end. Each moment of the recording thus has its
            // own frequency, which lets a grain be told by its sound.
            const double hz = 100.0 * std::pow(50.0, (double) (n % StutterRig::measure) / StutterRig::measure);
            phase += juce::MathConstants<double>::twoPi * hz / StutterRig::rate;
            for (int c = 0; c < 2; ++c)
                b.setSample(c, i, 0.5f * (float) std::sin(phase));
        }
    });
}

// A juce::Image is a handle to shared pixels, so a plain copy would change along with the view's
// later drawing; createCopy takes separate pixels.
juce::Image copyOf(const juce::Image& image) { return image.createCopy(); }

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // Comparing the sizes first keeps the loops within both images.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST(StutterUI, LaysOutTheMeasureMetersOptionsAndSixKnobs)
{
    StutterProcessor stutter;
    std::unique_ptr<juce::Component> native(stutter.createNativeUI());
    auto* ui = dynamic_cast<StutterUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->getBounds(), Bounds(0, 0, 700, 250));
    ui->resized();
    EXPECT_EQ(ui->getMeasureView().getBounds(), Bounds(4, 4, 632, 117));
    EXPECT_EQ(ui->getStuttersMeter().getBounds(), Bounds(640, 0, 30, 187));
    EXPECT_EQ(ui->getThruMeter().getBounds(), Bounds(670, 0, 30, 187));
    EXPECT_EQ(ui->getStuttersMeter().getAudioNode(), &stutter.stutterNode);
    EXPECT_EQ(ui->getThruMeter().getAudioNode(), &stutter.thruNode);
    EXPECT_EQ(ui->getGateButton().getBounds(), Bounds(4, 129, 100, 25));
    EXPECT_EQ(ui->getDynamicsButton().getBounds(), Bounds(4, 159, 100, 25));
    // Ten sliders exist, though six are laid out as knobs; the four checked below are left with
    // empty bounds.
    ASSERT_EQ(ui->getNumSliders(), 10);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(ui->getSlider(P::grainLengthIndex + k).getBounds(), Bounds(150 + 80 * k, 129, 80, 80)) << k;
    for (int index : { P::enabledIndex, P::mixIndex, P::thruIndex, P::stuttersIndex })
        EXPECT_TRUE(ui->getSlider(index).getBounds().isEmpty()) << index;

    // Declared after the processor, so the editor is destroyed before the processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor(stutter.createEditor());
    EXPECT_NE(editor, nullptr);
}

TEST(StutterUI, GateReopensTheGateAndDynamicsSwitchesTheLevelMatch)
{
    StutterRig rig(false);
    StutterUI ui(&rig.stutter);
    EXPECT_FALSE(ui.getGateButton().getToggleState()) << "the options start off";
    // Set on the processor directly, not through the button. The flag is still true after the
    // later click, so what that click is shown to change is the gate's target, from 0 back to 1.
    rig.stutter.gateEnabled.store(true);
    // A full measure is recorded first, so that the grain requested at half a measure has material
    // to play.
    rig.noise(StutterRig::measure);
    rig.requestStart(44100.0);
    // The request is taken up by the audio processing, so one block must run before the gate's
    // target is read.
    rig.noise(StutterRig::block);
    ASSERT_EQ(rig.stutter.getGateTarget(), 0.0f) << "a grain start with the gate on closes it";

    ui.getGateButton().triggerClick();
    // triggerClick is asynchronous; without running the message loop the button's action would not
    // have happened yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(rig.stutter.gateEnabled.load());
    rig.noise(StutterRig::block);
    EXPECT_EQ(rig.stutter.getGateTarget(), 1.0f);

    ui.getDynamicsButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(rig.stutter.dynamicsEnabled.load());
    ui.getDynamicsButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(rig.stutter.dynamicsEnabled.load());
}

TEST(StutterMeasureViewer, APressEngagesAndPlacesTheGrainAndADragIsClamped)
{
    for (const bool live : { false, true })
    {
        SCOPED_TRACE(live ? "live" : "latched");
        StutterProcessor stutter;
        stutter.getLiveParam().setParamValue(live ? 1.0f : 0.0f);
        auto& enabled = *stutter.getMidiParam(P::enabledIndex);
        // Starting from off makes sure that the press is what engages the effect.
        enabled.setParamValue(0.0f);
        StutterUI::MeasureViewer view(&stutter);
        view.setSize(400, 100);

        // In a view of 400 by 100, x 200 gives position 0.5, and y 25 gives length 0.75, since
        // length grows upwards: 1 - 25 / 100.
        view.mouseDown(ToolkitEvents::at(view, { 200.0f, 25.0f }));
        EXPECT_EQ(enabled.getParamValue(), 1.0f);
        EXPECT_FLOAT_EQ(stutter.getMidiParam(P::grainPositionIndex)->getValue(), 0.5f);
        // "Grain Length" snaps to its beat grid: it holds what 0.75 snaps to.
        StutterProcessor reference;
        // A second processor works out the snapped value, so the test does not depend on the
        // spacing of the beat grid.
        reference.getMidiParam(P::grainLengthIndex)->updateValue(0.75f, false, 0.0);
        EXPECT_FLOAT_EQ(stutter.getMidiParam(P::grainLengthIndex)->getValue(),
                        reference.getMidiParam(P::grainLengthIndex)->getValue());

        // Unclamped, this point would give position 2.25 and length 1.5; both must stop at 1.
        view.mouseDrag(ToolkitEvents::at(view, { 900.0f, -50.0f }, {}, juce::Point<float>(200.0f, 25.0f)));
        EXPECT_FLOAT_EQ(stutter.getMidiParam(P::grainPositionIndex)->getValue(), 1.0f);
        EXPECT_FLOAT_EQ(stutter.getMidiParam(P::grainLengthIndex)->getValue(), 1.0f);
        // The opposite corner: position -0.075 and length -3 must both stop at 0.
        view.mouseDrag(ToolkitEvents::at(view, { -30.0f, 400.0f }, {}, juce::Point<float>(200.0f, 25.0f)));
        EXPECT_FLOAT_EQ(stutter.getMidiParam(P::grainPositionIndex)->getValue(), 0.0f);
        EXPECT_FLOAT_EQ(stutter.getMidiParam(P::grainLengthIndex)->getValue(), 0.0f);

        view.mouseUp(ToolkitEvents::at(view, { -30.0f, 400.0f }));
        EXPECT_EQ(enabled.getParamValue(), live ? 0.0f : 1.0f) << "only a live press is momentary";
    }
}

TEST(StutterMeasureViewer, KeepsSmallImagesDrawsOnlyNewRecordingAndGridsWiderThanFourPixels)
{
    // Kept alive for the whole test, so that readiness is forced for each hand-made tick and
    // paint.
    const RefreshReadiness::ScopedForce ready;
    StutterRig rig;
    StutterUI::MeasureViewer view(&rig.stutter);
    // Only the width is too small here; the next size has only its height below the limit, so
    // either one alone must keep the old image.
    view.setSize(99, 60);
    EXPECT_EQ(view.getImage().getBounds(), Bounds(0, 0, 300, 50)) << "below 100 x 20 the image keeps its size";
    view.setSize(200, 19);
    EXPECT_EQ(view.getImage().getBounds(), Bounds(0, 0, 300, 50));
    view.setSize(400, 100);
    // Above the limit the image is again 1.5 times the width and 0.75 times the height: 600 by 75.
    EXPECT_EQ(view.getImage().getBounds(), Bounds(0, 0, 600, 75));

    // With the host stopped the recording stands still: after the first tick nothing more is drawn.
    rig.harness.getPlayHead().playing = false;
    rig.noise(4 * StutterRig::block);
    // The first tick may still draw what was recorded earlier, so the reference position and image
    // are taken after it.
    view.timerCallback();
    const int drawnTo = view.getLastPosition();
    const auto before = copyOf(view.getImage());
    // Blocks go on being processed while the host is stopped, so an unchanged image shows that the
    // recording stood still and not that no audio ran.
    rig.noise(20 * StutterRig::block);
    view.timerCallback();
    EXPECT_EQ(view.getLastPosition(), drawnTo);
    EXPECT_TRUE(samePixels(before, view.getImage()));

    // Playing, the columns recorded since the last tick are drawn.
    rig.harness.getPlayHead().playing = true;
    // A quarter measure is 22050 samples, enough to move the drawn position well on.
    rig.noise(StutterRig::measure / 4);
    view.timerCallback();
    EXPECT_GT(view.getLastPosition(), drawnTo);
    EXPECT_FALSE(samePixels(before, view.getImage()));

    // Windows of 1/8 measure are 50 px on 400; of 1/256 measure 1.6 px, too fine to draw.
    EXPECT_EQ(view.getWindowStep(), 50);
    auto& window = *rig.stutter.getMidiParam(P::grainWindowIndex);
    window.setParamValue(1.0f / 256.0f);
    // 400 / 256 is about 1.6 pixels, under the limit of 4 below which no window row is drawn.
    EXPECT_LE(view.getWindowStep(), 4);
    juce::Image image(juce::Image::ARGB, 400, 100, true);
    {
        // The inner scope ends the Graphics object before the image's pixels are read.
        juce::Graphics g(image);
        view.paintEntireComponent(g, false);
    }
    juce::Image coarse(juce::Image::ARGB, 400, 100, true);
    // Back to an eighth of a measure, or 50 pixels. The window length is the only setting changed
    // between the two paints, so differing pixels come from the window row.
    window.setParamValue(0.125f);
    {
        juce::Graphics g(coarse);
        view.paintEntireComponent(g, false);
    }
    // The window row sits at y 2 .. 12, over the grain's rectangle and the envelope.
    int differing = 0;
    // Row 7 runs through the middle of the window row. Counting columns, and asking for more than
    // 300 of 400, leaves room for places where the two images happen to agree.
    for (int x = 0; x < 400; ++x)
        differing += image.getPixelAt(x, 7) != coarse.getPixelAt(x, 7) ? 1 : 0;
    EXPECT_GT(differing, 300) << "the coarse grid draws its row, the fine one none";
}

TEST(StutterMeasureViewer, OnTheRunningStutterThePressPlaysTheRecordingFromWhereItLands)
{
    StutterRig rig(true);
    // The sweep must be in the recording before the press, since the grain is cut from it.
    recordSweep(rig);
    StutterUI::MeasureViewer view(&rig.stutter);
    view.setSize(632, 117);
    auto& length = *rig.stutter.getMidiParam(P::grainLengthIndex);
    // Up the view to where the grain stays an eighth of a measure long.
    const float lengthY = (1.0f - length.getValue()) * 117.0f;
    // lengthY inverts the view's mapping: a length value v is pressed at (1 - v) * 117 and so
    // reads back as v. x 316 of 632 is the middle, which puts the grain start at sample 44100.
    view.mouseDown(ToolkitEvents::at(view, { 316.0f, lengthY }));
    view.mouseUp(ToolkitEvents::at(view, { 316.0f, lengthY }));
    // The press sets parameters; this block lets the processor start the grain from them.
    rig.harness.processBlock();
    ASSERT_EQ(rig.stutter.getGrainStart(), 44100);
    EXPECT_NEAR(view.getGrainArea().getX(), 632.0 * 44100.0 / 88200.0, 1.0);

    // The loop, recording silence meanwhile, is the sweep from sample 44100 on: each stretch of output matches
    // the grain cut there, read around its loop (the 1 ms edge fades aside).
    const int loop = rig.stutter.getGrainLengthInSamples();
    // A loop of at least eight compared stretches keeps each stretch to a small part of the grain,
    // so the seam and the edge fades touch few of them heavily.
    ASSERT_GT(loop, 4096);
    double phase = 0.0;
    std::vector<float> grain((size_t) loop);
    // The phase is accumulated from sample 0, as in recordSweep, so that it has the recording's
    // value when the grain begins at 44100; samples before that advance the phase but are not
    // stored.
    for (int n = 0; n < 44100 + loop; ++n)
    {
        const double hz = 100.0 * std::pow(50.0, (double) n / StutterRig::measure);
        phase += juce::MathConstants<double>::twoPi * hz / StutterRig::rate;
        if (n >= 44100)
            grain[(size_t) (n - 44100)] = 0.5f * (float) std::sin(phase);
    }
    // Three loop lengths take the output across the loop's seam as well as through its body.
    const auto y = rig.harness.render(3 * loop);
    constexpr int stretch = 512;
    // Stretches of 512 samples start 2011 apart, and the condition keeps each one wholly inside
    // the output.
    for (size_t from = 0; from + (size_t) stretch < y.size(); from += 2011)
    {
        double best = -1.0;
        // Each offset in the loop is tried, because the test makes no assumption about where in
        // the grain the output stands at this point.
        for (int offset = 0; offset < loop; ++offset)
        {
            double xy = 0.0, xx = 0.0, yy = 0.0;
            // Taking every second sample halves the work of the search and still leaves 256 pairs
            // per offset.
            for (int i = 0; i < stretch; i += 2)
            {
                // The index wraps, so a stretch that crosses the loop's end is compared with the
                // grain's end followed by its beginning.
                const double a = y[from + (size_t) i], b = grain[(size_t) ((offset + i) % loop)];
                xy += a * b;
                xx += a * a;
                yy += b * b;
            }
            // The division by both energies leaves the match independent of level, with 1 for
            // identical shapes. Silent output skips it, which avoids dividing by zero and leaves
            // best at -1, so silence fails the check below.
            if (xx > 0.0 && yy > 0.0)
                best = std::max(best, xy / std::sqrt(xx * yy));
        }
        EXPECT_GT(best, 0.9) << "output from sample " << from;
    }
}
