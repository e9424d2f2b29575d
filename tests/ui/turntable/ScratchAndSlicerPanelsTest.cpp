/*
 * Tests the scratch panel and the slicer panel on one deck: where the controls sit, which deck
 * parameter each is bound to, and how they behave. Touch is tested through a real window, since
 * the panel listens to presses on its children. The slicer's waveform is tested by overriding
 * where it gets the host position and the levels, then painting it. Painting is what takes a new
 * snapshot, so the tests set position, level or trigger first, paint next, and only then read the
 * count, the last measure or the pixels.
 */
#include "support/PeerMouse.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/turntable/tt_ScratchControl.h"
#include "ui/turntable/tt_Slicer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
struct OneDeck
{
    OneDeck()
    {
        manager.createTurntables(1);
        deck = manager.getTurntable(0);
    }
    float touch() const { return deck->param(Turntable::touchParam).getParamValue(); }
    TurntableManager manager;
    Turntable* deck = nullptr;
};

// Position is in quarter notes over a denominator of 4, so 4.0 with the default numerator is the
// start of measure 1. An empty numerator leaves the time signature unset, which is a different
// case from a numerator of 0.
juce::AudioPlayHead::PositionInfo hostAt(double quarters, std::optional<int> numerator = 4)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setPpqPosition(quarters);
    info.setBpm(120.0);
    if (numerator)
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { *numerator, 4 });
    return info;
}

// The measure picture with the host position and the levels chosen by the test; counts the snapshots.
struct ScriptedWaveform : LoopWaveform
{
    // The same size the slicer panel gives its waveform, so pixel rows and point counts match the
    // real layout.
    explicit ScriptedWaveform(Turntable* deck) : LoopWaveform(deck) { setSize(350, 55); }
    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const override { return position; }
    juce::Array<float> readLevels(int numPoints) override
    {
        // Counts how often paint asks for levels, which is how the tests tell a new snapshot from
        // a kept one.
        ++reads;
        juce::Array<float> levels;
        levels.insertMultiple(0, level, numPoints);
        return levels;
    }
    juce::Image picture()
    {
        juce::Image image(juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g(image);
        paint(g);
        return image;
    }
    juce::AudioPlayHead::PositionInfo position = hostAt(0.0);
    float level = 0.0f;
    int reads = 0;
};

// The rows of column x drawn in the waveform's fill or stroke colours (not the background).
juce::Range<int> levelRows(const juce::Image& image, int x, juce::Colour background)
{
    // Three rows at the top and bottom are skipped for the border. The range spans first to last
    // differing row, gaps included, with an exclusive end; an untouched column gives an empty
    // range.
    int first = -1, last = -1;
    for (int y = 3; y < image.getHeight() - 3; ++y)
        if (image.getPixelAt(x, y) != background)
        {
            if (first < 0)
                first = y;
            last = y;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int>(first, last + 1);
}
} // namespace

TEST(ScratchControl, LayoutAndBindings)
{
    OneDeck d;
    tt_ScratchControl panel(d.deck);
    EXPECT_EQ(panel.getComponentID(), "Scratch0");
    EXPECT_EQ(panel.getName(), "Scratch");
    EXPECT_EQ(panel.getScratchSlider().getBounds(), juce::Rectangle<int>(0, 0, 20, 200));
    EXPECT_EQ(panel.getTouchButton().getBounds(), juce::Rectangle<int>(40, 155, 75, 40));
    EXPECT_EQ(panel.getScratchSlider().getName(), "Scratch");
    EXPECT_EQ(panel.getScratchSlider().getMidiParam(), &d.deck->param(Turntable::scratchParam));
    EXPECT_EQ(panel.getTouchButton().getMidiParam(), &d.deck->param(Turntable::touchParam));
    EXPECT_EQ(panel.getFrictionSlider().getMidiParam(), &d.deck->param(Turntable::frictionParam));
    EXPECT_EQ(panel.getSensitivitySlider().getMidiParam(), &d.deck->param(Turntable::sensitivityParam));

    // Without a deck the panel must still build, with its strip bound to nothing.
    tt_ScratchControl orphan(nullptr);
    EXPECT_EQ(orphan.getScratchSlider().getMidiParam(), nullptr);
}

// Through a real window: the panel hears its children's presses as a mouse listener, and the release comes
// to the pressed strip even when the pointer left the panel.
TEST(ScratchControl, PressOnTheStripHoldsTouchUntilTheReleaseAnywhere)
{
    // The events go through a native window, which cannot be opened without a display.
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    OneDeck d;
    juce::Component window;
    window.setSize(400, 300);
    tt_ScratchControl panel(d.deck);
    window.addAndMakeVisible(panel);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    // Lets the window's pending events run before the first press is sent.
    PeerMouse::pump(20);
    ASSERT_EQ(d.touch(), 0.0f);

    // Inside the strip, which covers x 0 to 20 and y 0 to 200.
    PeerMouse::press(panel, { 10, 100 });
    EXPECT_EQ(d.touch(), 1.0f);
    PeerMouse::dragTo(panel, { 300, 250 });
    EXPECT_EQ(d.touch(), 1.0f);
    PeerMouse::release(panel, { 300, 250 }); // outside the panel
    EXPECT_EQ(d.touch(), 0.0f);

    // The knob is also a child the panel could hear, so this shows that only some children switch
    // touch on.
    const auto knob = panel.getFrictionSlider().getBounds().getCentre();
    PeerMouse::press(panel, knob);
    EXPECT_EQ(d.touch(), 0.0f) << "a knob press leaves the finger off";
    PeerMouse::release(panel, knob);
    window.removeFromDesktop();
}

TEST(Slicer, LayoutAndBindings)
{
    OneDeck d;
    tt_Slicer panel(d.deck);
    EXPECT_EQ(panel.getComponentID(), "Slicer0");
    ASSERT_EQ(panel.getNumSliceButtons(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(panel.getSliceButton(i).getBounds(), juce::Rectangle<int>(43 * i, 0, 43, 22)) << i;
        // The slice parameters must be consecutive in the enum, since button i is bound to the
        // first one plus i.
        EXPECT_EQ(panel.getSliceButton(i).getMidiParam(),
                  &d.deck->param(Turntable::Param(Turntable::firstSliceParam + i)));
    }
    // Eight buttons of 43 pixels end at 344, six short of the 350-pixel waveform below them.
    EXPECT_EQ(panel.getSliceButton(7).getRight(), 344);
    EXPECT_EQ(panel.getLoopWaveform().getBounds(), juce::Rectangle<int>(0, 22, 350, 55));
    EXPECT_EQ(panel.getStutterSlider().getBounds(), juce::Rectangle<int>(0, 77, 123, 123));
    EXPECT_EQ(panel.getPitchSlider().getBounds(), juce::Rectangle<int>(123, 77, 123, 123));
    EXPECT_EQ(panel.getStutterSlider().getName(), "Stutter");
    EXPECT_EQ(panel.getPitchSlider().getName(), "Pitch");
    EXPECT_EQ(panel.getStutterSlider().getMidiParam(), &d.deck->param(Turntable::sliceLengthParam));
    EXPECT_EQ(panel.getPitchSlider().getMidiParam(), &d.deck->param(Turntable::playSpeedParam));
}

TEST(Slicer, SilentMeasureIsAFlatLineAndALoudOneFillsTheHeight)
{
    OneDeck d;
    ScriptedWaveform wave(d.deck);
    const auto background = wave.findColour(StyleSheet::backgroundColorId);
    const int x = 20; // between the eighth lines
    // The 1-pixel stroke around the stretched path reaches half a pixel past rows 10 and 45.
    struct Case
    {
        float level;
        double quarters;
        int from, to;
    };
    // Each case moves to a new measure (1, 2, 3); without that the snapshot from the previous
    // level would be drawn again. Levels 0.2 and 1.0 expect the same rows because the path is
    // stretched to the full height, while silence stays near the middle of the 55 rows.
    for (const auto& c : { Case { 0.0f, 4.0, 26, 29 }, Case { 0.2f, 8.0, 9, 47 }, Case { 1.0f, 12.0, 9, 47 } })
    {
        wave.level = c.level;
        wave.position = hostAt(c.quarters);
        const auto rows = levelRows(wave.picture(), x, background);
        EXPECT_GE(rows.getStart(), c.from) << c.level;
        EXPECT_LE(rows.getEnd(), c.to) << c.level;
        if (c.level > 0.0f)
        {
            EXPECT_LE(rows.getStart(), 11) << c.level;
            EXPECT_GE(rows.getEnd(), 45) << c.level;
        }
        EXPECT_FALSE(rows.isEmpty()) << c.level;
    }
}

TEST(Slicer, SnapshotStaysWhileASliceHoldsAndRenewsAfterIt)
{
    OneDeck d;
    ScriptedWaveform wave(d.deck);
    wave.picture();
    EXPECT_EQ(wave.reads, 0) << "measure 0 at the start: nothing taken";

    wave.position = hostAt(4.0);
    wave.picture();
    EXPECT_EQ(wave.reads, 1);
    EXPECT_EQ(wave.getLastMeasure(), 1);
    // Two points for each of the 350 pixels.
    EXPECT_EQ(wave.getSnapshot().size(), 700);

    // While the trigger is on, moving to measure 2 must not renew the picture. Once it is off, the
    // same position is enough: measure 2 still differs from the last one taken, 1.
    auto& trigger = d.deck->param(Turntable::sliceTriggerParam);
    trigger.setParamValue(1.0f);
    wave.position = hostAt(8.0);
    wave.picture();
    EXPECT_EQ(wave.reads, 1) << "frozen under the slice";
    trigger.setParamValue(0.0f);
    wave.picture();
    EXPECT_EQ(wave.reads, 2);
    EXPECT_EQ(wave.getLastMeasure(), 2);
}

TEST(Slicer, NoMeasureToCountTakesNoSnapshot)
{
    OneDeck d;
    ScriptedWaveform wave(d.deck);
    // A zero numerator and a missing time signature both leave no measure length to divide by, at
    // a position past the start as well as at 0.
    for (const auto& position : { hostAt(5.0, 0), hostAt(5.0, std::nullopt), hostAt(0.0, 0) })
    {
        wave.position = position;
        wave.picture();
    }
    EXPECT_EQ(wave.reads, 0);
    EXPECT_EQ(wave.getLastMeasure(), 0);

    int m = -1;
    EXPECT_FALSE(LoopWaveform::measureNumber(juce::nullopt, m)) << "no position, no numerator: 0 / 0";
    // Nine quarters at three to the measure is measure 3.
    EXPECT_TRUE(LoopWaveform::measureNumber(hostAt(9.0, 3), m));
    EXPECT_EQ(m, 3);
}

TEST(Slicer, SnapshotIsTwoMeasuresOfTheDecksOverviewAtTwoPointsAPixel)
{
    struct AtMeasureOne : LoopWaveform
    {
        using LoopWaveform::LoopWaveform;
        // Overrides the position alone, so the levels come from the real deck. Measure 1 is needed
        // because measure 0 at the start takes no snapshot.
        juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const override { return hostAt(4.0); }
    };
    OneDeck d;
    AtMeasureOne wave(d.deck);
    wave.setSize(120, 55);
    juce::Image image(juce::Image::ARGB, 120, 55, true);
    juce::Graphics g(image);
    wave.paint(g);
    // Width 120 at two points a pixel asks the deck for 240, and the snapshot keeps the same
    // number.
    EXPECT_EQ(d.deck->getOverview().size(), 240);
    EXPECT_EQ(wave.getSnapshot().size(), 240);
}
