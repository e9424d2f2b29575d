/*
 * Drives the metronome widget with a clock the test sets and with direct calls to its button and
 * timer handlers, so no test waits for real time. Tapped and typed tempi go into the shared play
 * head, and the timer callback brings the label and the pending tap up to date from the play head
 * and the clock. The beat display is tested apart from the widget, by painting hand-made positions
 * into an image and reading its pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "support/ScriptedPlayHead.h"
#include "ui/editor/MetronomeWidget.h"
#include "ui/lookandfeel/LookAndFeelFixture.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

// A fresh shared data (and so a play head that has no tempo yet) for each test, and a clock the test moves.
class MetronomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = std::make_unique<MetronomeWidget>();
        // The widget calls back into this fixture for the time, so moving now is enough to let
        // time pass for it.
        widget->setClock([this] { return now; });
    }

    // Takes an absolute time in milliseconds and leaves the clock there, so a following tap(now +
    // x) comes x ms later.
    void tap(double atMs)
    {
        now = atMs;
        widget->buttonClicked(&widget->getTapButton());
    }

    // The position itself must exist, as it is dereferenced unchecked; the tempo in it may be
    // empty.
    juce::Optional<double> playHeadBpm() { return shared->getPlayHead().getPosition()->getBpm(); }

    juce::SharedResourcePointer<MySharedData> shared;
    std::unique_ptr<MetronomeWidget> widget;
    double now = 1000.0;
};

// The beat unit is fixed at a quarter note, so ppq counts beats directly. An empty optional leaves
// that field unset.
Position positionAt(int numerator, juce::Optional<double> ppq, juce::Optional<double> bpm = 120.0)
{
    Position p;
    p.setTimeSignature(juce::AudioPlayHead::TimeSignature { numerator, 4 });
    p.setPpqPosition(ppq);
    p.setBpm(bpm);
    return p;
}

// Calls paintBeats directly on a transparent image, so a pixel that no cell covers keeps alpha 0.
juce::Image paintBeats(MetronomeDisplay& display, const Position& position)
{
    juce::Image image(juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    juce::Graphics g(image);
    display.paintBeats(g, position);
    return image;
}

using LookAndFeelFixture::isBlank;
} // namespace

TEST_F(MetronomeTest, TwoTapsSetTheTempoClampedAndAThirdStartsANewMeasurement)
{
    // The tempo is 60000 divided by the interval in ms: 500 gives 120, 100 gives 600 and is cut to
    // 300, and 2000 gives 30, an interval just short of expiring.
    const std::pair<double, double> cases[] = { { 500.0, 120.0 }, { 100.0, 300.0 }, { 2000.0, 30.0 } };
    for (const auto& [interval, expected] : cases)
    {
        // The pair before is complete, so this tap opens a new measurement however long the gap.
        tap(now + 10000.0);
        EXPECT_TRUE(widget->isTapPending());
        EXPECT_EQ(widget->getTapButton().findColour(juce::TextButton::buttonOnColourId), juce::Colours::gold);
        EXPECT_EQ(widget->getTapButton().findColour(juce::TextButton::textColourOffId), juce::Colours::black);
        tap(now + interval);
        EXPECT_FALSE(widget->isTapPending());
        ASSERT_TRUE(playHeadBpm().hasValue());
        EXPECT_NEAR(*playHeadBpm(), expected, 1e-4) << interval;
    }

    // A third tap only arms again; the tempo stays until the fourth.
    tap(now + 250.0);
    EXPECT_TRUE(widget->isTapPending());
    // Had the third tap been measured against the second, 250 ms would already have given 240
    // here.
    EXPECT_NEAR(*playHeadBpm(), 30.0, 1e-4);
    tap(now + 250.0);
    EXPECT_NEAR(*playHeadBpm(), 240.0, 1e-4);
}

TEST_F(MetronomeTest, APendingTapExpiresAfterTwoSecondsSoSlowTapsNeverComplete)
{
    const auto before = playHeadBpm();
    // Read before the first tap, while the button still has its resting colours, to compare with
    // after expiry.
    const auto normalText = widget->findColour(StyleSheet::textColorId);
    const auto normalOn = widget->findColour(StyleSheet::panelColorId);
    for (int i = 0; i < 3; ++i)
    {
        // Taps fall at 1000, 5000 and 9000 ms. The first is still pending at 3000 and gone at
        // 3001, so the tap at 5000 starts afresh instead of completing a pair.
        tap(1000.0 + 4000.0 * i);
        now += 2000.0;
        widget->timerCallback();
        EXPECT_TRUE(widget->isTapPending()) << "exactly 2000 ms is not yet past";
        now += 1.0;
        widget->timerCallback();
        EXPECT_FALSE(widget->isTapPending());
        EXPECT_EQ(widget->getTapButton().findColour(juce::TextButton::buttonOnColourId), normalOn);
        EXPECT_EQ(widget->getTapButton().findColour(juce::TextButton::textColourOffId), normalText);
    }
    EXPECT_EQ(playHeadBpm(), before);
}

TEST_F(MetronomeTest, TypedTempiAreClampedAndTheLabelFollowsThePlayHead)
{
    auto& label = widget->getBpmLabel();
    widget->timerCallback();
    EXPECT_EQ(label.getText(), "120") << "no host tempo";

    // 15 lies below the lower limit of 20, and text without a number ends at that limit too.
    for (const auto* typed : { "15", "abc" })
    {
        label.setText(typed, juce::sendNotificationSync);
        EXPECT_NEAR(*playHeadBpm(), 20.0, 1e-6) << typed;
    }
    label.setText("999", juce::sendNotificationSync);
    EXPECT_NEAR(*playHeadBpm(), 300.0, 1e-6);

    shared->getPlayHead().setBpm(97.6f);
    widget->timerCallback();
    // The fraction is cut off and not rounded, so 97.6 reads 97.
    EXPECT_EQ(label.getText(), "97");

    // Typed text stays only while the play head holds that tempo.
    label.setText("abc", juce::dontSendNotification);
    widget->timerCallback();
    EXPECT_EQ(label.getText(), "abc");
    shared->getPlayHead().setBpm(140.0f);
    widget->timerCallback();
    EXPECT_EQ(label.getText(), "140");
}

TEST_F(MetronomeTest, LaysOutTapLabelAndDisplayAndPaintsItsCaption)
{
    widget->setSize(130, 21);
    // The three parts adjoin: the button ends at 55, the label at 95 and the display at 127, with
    // 3 pixels left of the 130.
    EXPECT_EQ(widget->getTapButton().getBounds(), juce::Rectangle<int>(25, 2, 30, 17));
    EXPECT_EQ(widget->getBpmLabel().getBounds(), juce::Rectangle<int>(55, 3, 40, 15));
    EXPECT_EQ(widget->getDisplay().getBounds(), juce::Rectangle<int>(95, 4, 32, 13));
    EXPECT_TRUE(widget->getBpmLabel().isEditableOnSingleClick());
    EXPECT_FALSE(widget->getBpmLabel().isEditableOnDoubleClick());

    // A host at 120 bpm, two and a half quarter notes in: three cells lit.
    ScriptedPlayHead host;
    // At 44.1 kHz this is 1.25 seconds, and at two quarter notes a second that makes 2.5.
    host.timeInSamples = 55125;
    shared->getPlayHead().updateFromDAW(&host);
    widget->timerCallback();
    EXPECT_EQ(widget->getBpmLabel().getText(), "120");
    juce::Image image(juce::Image::ARGB, 130, 21, true);
    {
        juce::Graphics g(image);
        widget->paintEntireComponent(g, false);
    }
    EXPECT_EQ(image.getPixelAt(0, 10), widget->findColour(StyleSheet::panelColorId));
    ReviewImages::write(image.rescaled(520, 84), "metronome");
}

TEST(MetronomeDisplay, LightsTheCellsOfTheBarUpToTheCurrentBeat)
{
    const juce::SharedResourcePointer<MySharedData> shared;
    auto& defaults = juce::LookAndFeel::getDefaultLookAndFeel();
    // The base colour is changed on the default look-and-feel, which other tests share, so it is
    // kept here and put back after the loop.
    const auto previousBase = defaults.findColour(StyleSheet::baseColorId);

    MetronomeDisplay display;
    // Four beats across 100 pixels make cells 25 wide, so cell i starts at 25 * i and its middle
    // is 12 further on.
    display.setSize(100, 20);
    const auto accent = juce::Colour::fromHSV(0.3f, 0.8f, 0.9f, 1.0f);
    display.setColour(StyleSheet::accentColorId, accent);

    for (const bool light : { false, true })
    {
        defaults.setColour(StyleSheet::baseColorId, juce::Colour::fromHSV(0.5f, 0.5f, light ? 0.7f : 0.2f, 1.0f));
        // In a bar of four, 6.7 quarter notes is 2.7 into the second bar, so beats 0, 1 and 2 are
        // lit.
        const auto image = paintBeats(display, positionAt(4, 6.7));
        auto expected = accent;
        for (int i = 0; i < 3; ++i)
        {
            // The shift builds up from cell to cell and already applies to the first: hue 0.32 and
            // brightness 0.855, then 0.34 and about 0.81, then 0.36 and about 0.77.
            expected = expected.withRotatedHue(0.02f).withMultipliedBrightness(0.95f);
            const auto centre = image.getPixelAt(25 * i + 12, 10);
            EXPECT_NEAR(centre.getHue(), expected.getHue(), 0.01f) << i;
            EXPECT_NEAR(centre.getBrightness(), expected.getBrightness(), 0.01f) << i;
            // A light palette outlines each lit cell in its colour at half brightness.
            const auto edge = image.getPixelAt(25 * i, 10);
            EXPECT_NEAR(edge.getBrightness(), light ? expected.getBrightness() * 0.5f : expected.getBrightness(), 0.02f)
                << i;
        }
        EXPECT_EQ(image.getPixelAt(87, 10).getAlpha(), 0) << "beat 3 is still to come";
    }
    defaults.setColour(StyleSheet::baseColorId, previousBase);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry spoils one value: a bar of zero or negative length, a tempo of zero or NaN, or a
    // quarter-note position that is NaN, too large for an int or before the start. Nothing may be
    // drawn for them.
    const Position nothing[] = { positionAt(0, 6.7),    positionAt(4, 6.7, 0.0), positionAt(4, nan),
                                 positionAt(4, 1.0e12), positionAt(4, -1.0e12),  positionAt(4, 6.7, nan),
                                 positionAt(-3, 6.7),   positionAt(4, -5.5) };
    for (const auto& position : nothing)
        EXPECT_TRUE(isBlank(paintBeats(display, position)));

    // Without a quarter-note position the bar stands at its first beat.
    EXPECT_EQ(MetronomeDisplay::currentBeat(positionAt(4, {})), 0);
    // 7.99 is 1.99 into the third bar of three; the beat is rounded down, so it stays 1 until the
    // position reaches 8.
    EXPECT_EQ(MetronomeDisplay::currentBeat(positionAt(3, 7.99)), 1);
}
