/*
 * Tests two bar displays by painting them and measuring which pixels the bar covers. The deck
 * comes from a complete plug-in processor, while small subclasses override the value read at paint
 * time, so speeds and values the deck would not give can be drawn too. The speed bar lies on top
 * of a slider, so its extent is found by comparing with a plain slider; the scratch bar is painted
 * on a transparent image, so alpha is enough. Each test ends by writing a sheet of sample states
 * for viewing.
 */
#include <gtest/gtest.h>

#include "support/ReviewImages.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/turntable/FreqBarDisplay.h"
#include "ui/turntable/PlaySpeedControl.h"

#include <cmath>
#include <limits>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The deck of the plug-in as a host makes it.
struct InProcessDeck
{
    // Owns the processor, and with it the deck, so this must outlive the controls built on that
    // deck.
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    Turntable& deck() { return *dynamic_cast<VantorelProcessor&>(*processor).getTurntableManager().getTurntable(0); }
};

// The control on the deck's "Play Speed", with the deck's speed chosen by the test (the deck itself never
// reports a speed that is not a number).
struct SpeedAt : PlaySpeedControl
{
    // The size must equal that of the plain slider, as the two images are compared pixel by pixel.
    explicit SpeedAt(Turntable& onDeck) : PlaySpeedControl(&onDeck) { setSize(25, 132); }
    float readSpeed() const override { return speed; }
    float speed = 1.0f;
};

struct ValueAt : FreqBarDisplay
{
    explicit ValueAt(MidiParam* scratch) : FreqBarDisplay(scratch) { setSize(600, 20); }
    // Reads the real parameter until the flag is set, so one object serves both the range cases
    // and the values that are not finite.
    float readValue() const override { return override ? forced : FreqBarDisplay::readValue(); }
    bool override = false;
    float forced = 0.0f;
};

template <typename C>
juce::Image paintOf(C& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paint(g);
    return image;
}

// The rows of column x where two paints differ.
juce::Range<int> differingRows(const juce::Image& a, const juce::Image& b, int x)
{
    // Both images must have the same height and contain column x. The result runs from the first
    // to the last differing row, with an exclusive end.
    int first = -1, last = -1;
    for (int y = 0; y < a.getHeight(); ++y)
        if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
        {
            if (first < 0)
                first = y;
            last = y;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int>(first, last + 1);
}

// The columns of row y that carry any colour.
juce::Range<int> paintedColumns(const juce::Image& image, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt(x, y).getAlpha() > 0)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int>(first, last + 1);
}
} // namespace

TEST(PlaySpeedControl, DrawsTheDeckSpeedAsABarFromTheMiddle)
{
    InProcessDeck d;
    SpeedAt control(d.deck());
    EXPECT_EQ(control.getMidiParam(), d.deck().getMidiParam(Turntable::playSpeedParam));
    // A slider on the same parameter without the bar: whatever differs from it was drawn by the
    // bar.
    QV_Slider plain(control.getMidiParam());
    plain.setSize(25, 132);
    const auto plainPaint = paintOf(plain);

    // Normal speed is the zero point of the bar, so nothing is added; a speed that is not a number
    // must also draw nothing.
    control.speed = 1.0f;
    EXPECT_TRUE(differingRows(paintOf(control), plainPaint, 12).isEmpty());
    control.speed = notANumber;
    EXPECT_TRUE(differingRows(paintOf(control), plainPaint, 12).isEmpty());

    control.speed = 2.0f;
    const auto faster = paintOf(control);
    const auto down = differingRows(faster, plainPaint, 12);
    // The middle of 132 rows is 66. Double speed grows downwards from there and stops between 118
    // and 123, short of the bottom edge; backwards speed, further on, grows upwards to the top.
    EXPECT_GE(down.getStart(), 66);
    EXPECT_LE(down.getEnd(), 123);
    EXPECT_GE(down.getEnd(), 118);
    const auto expected = juce::Colours::violet.withRotatedHue(0.1f);
    // Sampled near the far end of the bar, where its colour should have reached the expected hue.
    const auto end = faster.getPixelAt(12, 120);
    EXPECT_NEAR(end.getHue(), expected.getHue(), 0.02f) << end.toDisplayString(true);
    EXPECT_NEAR(end.getBrightness(), 0.6f, 0.02f) << end.toDisplayString(true);

    control.speed = -1.0f;
    const auto backwards = paintOf(control);
    const auto up = differingRows(backwards, plainPaint, 12);
    EXPECT_LE(up.getStart(), 1);
    EXPECT_LE(up.getEnd(), 67);
    EXPECT_NEAR(PlaySpeedControl::barColour(-1.0f).getBrightness(), 0.3f, 0.02f);
    EXPECT_GT(backwards.getPixelAt(12, 0).getBrightness(), plainPaint.getPixelAt(12, 0).getBrightness());

    juce::Image sheet(juce::Image::ARGB, 3 * 35, 132, true);
    juce::Graphics g(sheet);
    // Bars 25 pixels wide are placed every 35, leaving gaps of 10.
    for (auto [i, speed] : { std::pair { 0, -1.0f }, { 1, 1.0f }, { 2, 2.0f } })
    {
        control.speed = speed;
        g.drawImageAt(paintOf(control), 35 * i, 0);
    }
    ReviewImages::write(sheet, "play-speed-control");
}

TEST(FreqBarDisplay, DrawsScratchAroundNormalSpeedWithCompressedEnds)
{
    InProcessDeck d;
    auto* scratch = d.deck().getMidiParam(Turntable::scratchParam);
    ValueAt bar(scratch);
    // The range is widened so that -16 and 16 are stored as given; the assertion in the loop
    // confirms it for each value.
    scratch->setMaxRange(-16.0f, 16.0f);
    scratch->setRange(-16.0f, 16.0f);

    struct Case
    {
        float value;
        juce::Range<int> columns;
    };
    // Value 1 sits at column 300 and draws nothing. To the right the numbers fit 50 pixels times
    // the square root of the distance: 5 is 4 away and gives 100, 16 is 15 away and gives about
    // 193. To the left, 0 is 1 away and already takes 100, and -16 fills the whole half.
    for (const auto& c : { Case { 1.0f, {} }, Case { 5.0f, { 300, 400 } }, Case { 0.0f, { 200, 300 } },
                           Case { -16.0f, { 0, 300 } }, Case { 16.0f, { 300, 493 } } })
    {
        scratch->setParamValue(c.value);
        ASSERT_FLOAT_EQ(scratch->getParamValue(), c.value);
        const auto image = paintOf(bar);
        // The gradient starts transparent at the middle: look at rows inside the bar for its extent.
        juce::Rectangle<int> bounds;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 600; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 0)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                              : bounds.getUnion(juce::Rectangle<int>(x, y, 1, 1));
        if (c.columns.isEmpty())
        {
            EXPECT_TRUE(bounds.isEmpty()) << c.value;
            continue;
        }
        // The ends may be off by a pixel from rounding and the faint start of the gradient, but
        // the height is exact: rows 5 to 14 of 20.
        EXPECT_NEAR(bounds.getX(), c.columns.getStart(), 1) << c.value;
        EXPECT_NEAR(bounds.getRight(), c.columns.getEnd(), 1) << c.value;
        EXPECT_EQ(bounds.getY(), 5) << c.value;
        EXPECT_EQ(bounds.getBottom(), 15) << c.value;
    }

    // Stays on for the rest of the test, so the sheet below also uses forced values.
    bar.override = true;
    for (auto v : { notANumber, inf, -inf })
    {
        // Row 10 runs through the middle of the bar's height, so any bar drawn would show there.
        bar.forced = v;
        EXPECT_TRUE(paintedColumns(paintOf(bar), 10).isEmpty()) << v;
    }

    juce::Image sheet(juce::Image::ARGB, 600, 3 * 30, true);
    juce::Graphics g(sheet);
    // The display leaves its surroundings transparent, so the sheet needs a background of its own.
    g.fillAll(juce::Colours::black);
    for (auto [i, v] : { std::pair { 0, -1.0f }, { 1, 1.0f }, { 2, 2.0f } })
    {
        bar.forced = v;
        g.drawImageAt(paintOf(bar), 0, 30 * i + 5);
    }
    ReviewImages::write(sheet, "freq-bar-display");
}
