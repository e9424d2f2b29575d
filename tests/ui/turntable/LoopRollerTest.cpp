/*
 * Exercises a row of loop-length cells, a bar that compares deck phase with host phase, and the
 * panel that joins them to sliders and a button. The cell tests hand mouse events straight to the
 * control, then read back the length and trigger parameters or the pixels it paints. Those two
 * parameters are the shared state: a press sets both, a drag moves the length alone, and a release
 * clears the trigger. The last test builds the panel on a deck and on a sample player and checks
 * which parameters each form binds.
 */
#include "framework/shared/MySharedData.h"
#include "sampler/player/SamplePlayer.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/turntable/LoopRoller.h"
#include "ui/turntable/PlaySpeedControl.h"

#include <gtest/gtest.h>

namespace
{
// A length and a trigger with room beyond the row, so that what the control asks for is what it gets.
struct Cells
{
    // The trigger starts at 0, so a later 1 can only come from the control. Tests that care about
    // the starting length set it themselves.
    explicit Cells(int w, int h = 100)
    {
        trigger.setParamValue(0.0f);
        control.setSize(w, h);
    }
    void press(int x) { control.mouseDown(ToolkitEvents::at(control, { (float) x, 50.0f })); }
    void drag(int fromX, int toX)
    {
        // The start point travels in the event beside the current one, because no real mouse
        // exists to remember where the press happened.
        control.mouseDrag(ToolkitEvents::at(control, { (float) toX, 50.0f }, juce::ModifierKeys::leftButtonModifier,
                                            juce::Point<float>((float) fromX, 50.0f)));
    }
    void release() { control.mouseUp(ToolkitEvents::at(control, { 50.0f, 50.0f })); }
    juce::Image picture()
    {
        // The image starts fully transparent, so a pixel that still has alpha 0 was never painted.
        juce::Image image(juce::Image::ARGB, control.getWidth(), control.getHeight(), true);
        juce::Graphics g(image);
        control.paint(g);
        return image;
    }

    juce::SharedResourcePointer<MySharedData> shared; // installs the style sheet and its palette
    MidiParam length { "Slice Length", { 1.0f / 4096.0f, 64.0f } };
    MidiParam trigger { "Slice Trigger", { 0.0f, 1.0f } };
    // Holds the addresses of the two parameters above, so it must be declared after them: it is
    // then built last and destroyed first.
    TrackLoopControl control { &length, &trigger };
};

juce::AudioPlayHead::PositionInfo hostAtQuarter(double quarters)
{
    // With four quarters to a measure, quarter 2 lies at 2 / 4 = 0.5 of the measure, which is the
    // phase the monitor test relies on.
    juce::AudioPlayHead::PositionInfo info;
    info.setPpqPosition(quarters);
    info.setBpm(120.0);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 4, 4 });
    return info;
}

struct ScriptedMonitor : PhaseMonitor
{
    // Has the same size as the monitor inside LoopRoller. Overriding the host position keeps the
    // test independent of a running plug-in host.
    explicit ScriptedMonitor(Turntable* deck) : PhaseMonitor(deck) { setSize(305, 14); }
    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const override { return hostAtQuarter(2.0); }
};
} // namespace

TEST(LoopCells, CountWidthAndLabels)
{
    // The expected numbers fit a 10 px arrow at each end with the cells sharing the rest: (200 -
    // 20) / 11 = 16.36 px. There are 11 lengths from 1/64 to 16, each double the one before, which
    // is why a full row has 11 cells. A width of 20 leaves room for the arrows alone, hence 0
    // cells.
    EXPECT_EQ(TrackLoopControl::cellCount(200), 11);
    EXPECT_NEAR(TrackLoopControl::cellWidth(200), 16.36f, 0.01f);
    EXPECT_EQ(TrackLoopControl::cellCount(95), 5);
    EXPECT_EQ(TrackLoopControl::cellCount(30), 1);
    EXPECT_EQ(TrackLoopControl::cellCount(20), 0);
    EXPECT_EQ(TrackLoopControl::cellCount(0), 0);
    EXPECT_EQ(TrackLoopControl::lengthLabel(1.0f / 64.0f), "1/64");
    EXPECT_EQ(TrackLoopControl::lengthLabel(0.25f), "1/4");
    EXPECT_EQ(TrackLoopControl::lengthLabel(16.0f), "16");
    // Labels exist for the powers of two that a cell can show. 32 can be reached by dragging but
    // has no cell, and 0.3 is no power of two, so both give an empty text.
    EXPECT_EQ(TrackLoopControl::lengthLabel(32.0f), "");
    EXPECT_EQ(TrackLoopControl::lengthLabel(0.3f), "");
}

TEST(LoopCells, PressRollsTheCellsLengthAndReleaseStopsIt)
{
    Cells c(200);
    // (100 - 10) / 16.36 = 5.5 falls in cell 5, and 1/64 doubled five times is 0.5.
    c.press(100);
    EXPECT_EQ(c.trigger.getParamValue(), 1.0f);
    EXPECT_FLOAT_EQ(c.length.getParamValue(), 0.5f);
    // A second press without a release in between simply takes the new cell's length.
    c.press(10);
    EXPECT_FLOAT_EQ(c.length.getParamValue(), 1.0f / 64.0f);
    c.press(190); // the right arrow's first pixel is still the last cell
    EXPECT_FLOAT_EQ(c.length.getParamValue(), 16.0f);
    c.release();
    EXPECT_EQ(c.trigger.getParamValue(), 0.0f);
}

TEST(LoopCells, ArrowsShiftTheRowWithinItsLimits)
{
    Cells full(200);
    // The right arrow doubles the row's first length and the left one halves it. Eleven cells from
    // 1/64 already end at 16, so neither arrow has room to move here.
    full.press(195);
    EXPECT_EQ(full.control.getMinLength(), 1.0f / 64.0f) << "the last cell is already 16";
    full.press(3);
    EXPECT_EQ(full.control.getMinLength(), 1.0f / 64.0f) << "no shorter than 1/64";
    EXPECT_EQ(full.trigger.getParamValue(), 0.0f) << "arrows roll nothing";

    Cells five(95);
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i)
    {
        // With 5 cells the last length is 16 times the first, so the row can shift until it starts
        // at 1 and ends at 16. Six presses take it there from 1/64, and the last two change
        // nothing.
        five.press(92);
        seen.push_back(five.control.getMinLength());
    }
    EXPECT_EQ(seen, (std::vector<float> { 1.0f / 32, 1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1.0f, 1.0f, 1.0f }));
    five.press(0);
    EXPECT_EQ(five.control.getMinLength(), 0.5f);
}

TEST(LoopCells, DragChangesTheLengthBeyondTheRowButNotTheTrigger)
{
    Cells c(200);
    c.press(100);
    struct Case
    {
        int x;
        float length;
    };
    // The cell number is (x - 10) / 16.36 cut towards zero, and it may leave the range 0 to 10. At
    // x = 0 that is -0.6, still cell 0; at -7 it is -1.04, so cell -1 and 1/128; at 215 it is
    // 12.5, so cell 12 and 64. Rounding down instead would give 1/128 already at x = 0.
    for (const auto& k : { Case { 120, 1.0f }, Case { 0, 1.0f / 64 }, Case { -7, 1.0f / 128 }, Case { -30, 1.0f / 256 },
                           Case { 185, 16.0f }, Case { 195, 32.0f }, Case { 215, 64.0f } })
    {
        c.drag(100, k.x);
        EXPECT_FLOAT_EQ(c.length.getParamValue(), k.length) << k.x;
        EXPECT_EQ(c.trigger.getParamValue(), 1.0f) << k.x;
    }
}

TEST(LoopCells, NarrowControlsStaySafe)
{
    // None of these widths holds a cell, so press and drag must leave both parameters alone. The
    // length is set to 2 beforehand so that any write would show.
    for (int w : { 20, 5, 0 })
    {
        Cells c(w);
        c.length.setParamValue(2.0f);
        c.press(w / 2);
        c.drag(w / 2, w);
        EXPECT_EQ(c.trigger.getParamValue(), 0.0f) << w;
        EXPECT_EQ(c.length.getParamValue(), 2.0f) << w;
        c.picture();
    }
    // Between the arrows 10 px remain for a single cell, and x = 15 is its middle.
    Cells one(30);
    one.press(15);
    EXPECT_FLOAT_EQ(one.length.getParamValue(), 1.0f / 64.0f);
    const auto image = one.picture();
    EXPECT_EQ(image.getPixelAt(15, 15).getAlpha(), 255) << "drawn from 30 px";
    Cells small(29);
    EXPECT_EQ(small.picture().getPixelAt(15, 15).getAlpha(), 0) << "nothing below 30 px";
}

TEST(LoopCells, CurrentCellIsFilledWhileRollingAndOutlinedOtherwise)
{
    Cells c(200);
    c.length.setParamValue(0.5f); // cell 5: x 91 ... 107
    const auto background = c.control.findColour(StyleSheet::backgroundColorId);
    const auto accent = c.control.findColour(StyleSheet::accentColorId);

    c.trigger.setParamValue(1.0f);
    auto image = c.picture();
    // x = 99 is near the middle of cell 5, where the fill is the accent colour at brightness 0.1.
    // x = 60 belongs to cell 3, since (60 - 10) / 16.36 = 3.06.
    EXPECT_EQ(image.getPixelAt(99, 15), accent.withBrightness(0.1f));
    EXPECT_EQ(image.getPixelAt(60, 15), background) << "other cells carry only their label";

    c.trigger.setParamValue(0.0f);
    image = c.picture();
    EXPECT_EQ(image.getPixelAt(99, 15), background);
    // y = 4 meets the top edge of the outline, while y = 15 above lies inside it and keeps the
    // background colour.
    EXPECT_NE(image.getPixelAt(99, 4), background) << "outline";
    EXPECT_EQ(image.getPixelAt(60, 4), background);
}

TEST(PhaseMonitor, BarShowsHowFarTheDeckIsFromTheHost)
{
    EXPECT_EQ(PhaseMonitor::barEnd(0.5f, 0.5f), 0.5f);
    // The result is deck phase minus host phase, wrapped into one measure: 0.52 - 0.5 = 0.02, and
    // 0.4 - 0.5 = -0.1 becomes 0.9. In step means 0.5, the middle of the bar.
    EXPECT_NEAR(PhaseMonitor::barEnd(0.52f, 0.5f), 0.02f, 1e-5f);
    EXPECT_NEAR(PhaseMonitor::barEnd(0.4f, 0.5f), 0.9f, 1e-5f);
    // A gap as small as 0.005 counts as in step, and so does a phase that is not a number.
    EXPECT_EQ(PhaseMonitor::barEnd(0.005f, 0.0f), 0.5f);
    EXPECT_EQ(PhaseMonitor::barEnd(std::numeric_limits<float>::quiet_NaN(), 0.5f), 0.5f);

    TurntableManager manager;
    manager.createTurntables(1);
    auto* deck = manager.getTurntable(0);
    ScriptedMonitor monitor(deck); // host at half a measure
    const auto panel = monitor.findColour(StyleSheet::panelColorId);
    auto picture = [&] {
        juce::Image image(juce::Image::ARGB, 305, 14, true);
        juce::Graphics g(image);
        monitor.paint(g);
        return image;
    };
    // Equal phases put the bar's end at its middle, so it has no width and the sampled points show
    // the bare panel.
    deck->setMeasurePhase(0.5f);
    auto image = picture();
    for (int x : { 30, 100, 140, 200 })
        EXPECT_EQ(image.getPixelAt(x, 7), panel) << "in step, " << x;

    deck->setMeasurePhase(0.52f);
    image = picture();
    // The bar runs between its end and the middle of the 305 px: 0.02 * 305 is about 6 and the
    // middle is about 152. That covers x = 10, 100 and 140 but leaves out 3, 200 and 290.
    for (int x : { 10, 100, 140 })
        EXPECT_NE(image.getPixelAt(x, 7), panel) << "ahead, " << x;
    for (int x : { 3, 200, 290 })
        EXPECT_EQ(image.getPixelAt(x, 7), panel) << "ahead, " << x;
}

TEST(LoopRoller, DeckAndSamplerForms)
{
    TemporaryMakerFolders folders;
    TurntableManager manager;
    manager.createTurntables(1);
    auto* deck = manager.getTurntable(0);
    LoopRoller onDeck(deck);
    EXPECT_EQ(onDeck.getComponentID(), "LoopRoller");
    EXPECT_EQ(onDeck.getName(), "Loop Roll");
    ASSERT_NE(onDeck.getPhaseMonitor(), nullptr);
    EXPECT_EQ(onDeck.getPhaseMonitor()->getBounds(), juce::Rectangle<int>(0, 0, 305, 14));
    EXPECT_EQ(onDeck.getTrackLoopControl().getBounds(), juce::Rectangle<int>(0, 16, 305, 155));
    EXPECT_EQ(onDeck.getLengthSlider().getBounds(), juce::Rectangle<int>(0, 173, 87, 25));
    EXPECT_EQ(onDeck.getRollButton().getBounds(), juce::Rectangle<int>(89, 173, 25, 25));
    EXPECT_EQ(onDeck.getSpeedSlider().getBounds(), juce::Rectangle<int>(310, 0, 40, 200));
    EXPECT_EQ(onDeck.getCornerSlider().getBounds(), juce::Rectangle<int>(245, 175, 60, 20));
    EXPECT_EQ(onDeck.getSpeedSlider().getName(), "Speed");
    EXPECT_EQ(onDeck.getLengthSlider().getName(), "length");
    EXPECT_NE(dynamic_cast<PlaySpeedControl*>(&onDeck.getSpeedSlider()), nullptr);
    EXPECT_EQ(onDeck.getSpeedSlider().style, QV_Slider::linearVerticalStyle);
    EXPECT_TRUE(onDeck.getSpeedSlider().isTimerRunning());
    EXPECT_EQ(onDeck.getSpeedSlider().getMidiParam(), &deck->param(Turntable::playSpeedParam));
    EXPECT_EQ(onDeck.getCornerSlider().getMidiParam(), &deck->param(Turntable::frictionParam));
    EXPECT_EQ(onDeck.getLengthSlider().getMidiParam(), &deck->param(Turntable::sliceLengthParam));
    EXPECT_EQ(onDeck.getRollButton().getMidiParam(), &deck->param(Turntable::sliceTriggerParam));
    // Both flags start as the opposite of what is expected, so the call has to write each of them
    // for the checks to pass.
    bool self = true, children = false;
    onDeck.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);
    EXPECT_EQ(onDeck.getChildren().getLast(), &onDeck.getCornerSlider()) << "in front";

    SamplePlayer player;
    LoopRoller onPlayer(&player);
    EXPECT_EQ(onPlayer.getComponentID(), "LoopRoll" + juce::String(player.getIndex()));
    EXPECT_EQ(onPlayer.getPhaseMonitor(), nullptr);
    // Without a phase monitor the cells move up from y = 16 to 0 and keep their height of 155.
    EXPECT_EQ(onPlayer.getTrackLoopControl().getBounds(), juce::Rectangle<int>(0, 0, 305, 155));
    EXPECT_EQ(onPlayer.getSpeedSlider().getMidiParam(), player.getMidiParam(SamplePlayer::speedParam));
    // On a player the corner slider shares the speed parameter with the speed slider, whereas on a
    // deck it controls friction.
    EXPECT_EQ(onPlayer.getCornerSlider().getMidiParam(), player.getMidiParam(SamplePlayer::speedParam));
    EXPECT_EQ(onPlayer.getLengthSlider().getMidiParam(), player.getMidiParam(SamplePlayer::sliceLengthParam));
    EXPECT_EQ(onPlayer.getRollButton().getMidiParam(), player.getMidiParam(SamplePlayer::sliceTriggerParam));

    // The cells drive the owner's own roll.
    auto& cells = onDeck.getTrackLoopControl();
    cells.mouseDown(ToolkitEvents::at(cells, { 100.0f, 50.0f }));
    EXPECT_EQ(deck->param(Turntable::sliceTriggerParam).getParamValue(), 1.0f);
    cells.mouseUp(ToolkitEvents::at(cells, { 100.0f, 50.0f }));
    EXPECT_EQ(deck->param(Turntable::sliceTriggerParam).getParamValue(), 0.0f);
}
