#include <tuple>

#include "ui/lookandfeel/LookAndFeelFixture.h"

using namespace LookAndFeelFixture;

namespace
{
// Counts what a paint writes back into the slider, so a paint that schedules another shows.
struct CountingSlider : juce::Slider
{
    using juce::Slider::Slider;
    void alphaChanged() override { ++alphaChanges; }
    void lookAndFeelChanged() override
    {
        ++lookAndFeelChanges;
        juce::Slider::lookAndFeelChanged();
    }
    int alphaChanges = 0, lookAndFeelChanges = 0;
};

struct LinearSlider
{
    LinearSlider(StyleSheet& sheet, juce::Slider::SliderStyle style, int w, int h, double min, double max, double v)
        : slider(style, juce::Slider::NoTextBox), styled(slider, sheet)
    {
        slider.setRange(min, max);
        slider.setValue(v, juce::dontSendNotification);
        slider.setBounds(0, 0, w, h);
    }
    CountingSlider slider;
    StyledComponent styled;
};

// What a pixel of the track row shows: the track, the empty background, or something else (the thumb).
enum class Shown
{
    track,
    background,
    other
};

Shown shownAt(const juce::Image& image, int x, int y, const juce::Slider& slider)
{
    const auto c = image.getPixelAt(x, y);
    if (near(c, slider.findColour(juce::Slider::trackColourId), 1))
        return Shown::track;
    if (near(c, slider.findColour(juce::Slider::backgroundColourId), 1))
        return Shown::background;
    return Shown::other;
}
} // namespace

TEST(StyleSheetLinearSlider, TheTrackFillsFromTheZeroPointOrTheStartToTheValue)
{
    struct Case
    {
        double min, value;
        int firstTrack, lastTrack; // along the bar, with the thumb covering the value's point +/- 5 pixels
        std::vector<int> background;
    };
    const Case cases[] = { { -1.0, 0.5, 51, 69, { 25, 85 } },
                           { -1.0, -0.5, 31, 49, { 10, 60, 85 } },
                           { 0.0, 0.5, 1, 44, { 60, 85 } } };

    for (const auto& base : bases())
        for (const auto& c : cases)
            for (bool vertical : { false, true })
            {
                StyleSheet sheet;
                sheet.buildColors(base.colour);
                LinearSlider s(sheet, vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal,
                               vertical ? 20 : 100, vertical ? 100 : 20, c.min, 1.0, c.value);
                const auto image = paint(s.slider);
                // A vertical bar runs from the bottom up.
                const auto at = [&](int along) {
                    return vertical ? shownAt(image, 10, 99 - along, s.slider) : shownAt(image, along, 10, s.slider);
                };
                const auto where = juce::String(base.name) + " min " + juce::String(c.min) + " value "
                                   + juce::String(c.value) + (vertical ? " vertical" : " horizontal");
                // A horizontal thumb's outer grip lines reach H/3 either side of its centre, past its body.
                const auto thumbAt = (c.value - c.min) / (1.0 - c.min) * 100.0;
                for (int i = c.firstTrack; i <= c.lastTrack; ++i)
                {
                    if (vertical || std::abs(i + 0.5 - thumbAt) > 7.5)
                    {
                        EXPECT_EQ(at(i), Shown::track) << where << " at " << i;
                    }
                }
                for (int i : c.background)
                    EXPECT_EQ(at(i), Shown::background) << where << " at " << i;
            }
}

TEST(StyleSheetLinearSlider, AHorizontalThumbStaysAQuarterOfTheHeightInsideTheEnds)
{
    StyleSheet sheet;
    for (double value : { 0.0, 1.0 })
    {
        LinearSlider s(sheet, juce::Slider::LinearHorizontal, 100, 20, 0.0, 1.0, value);
        const auto image = paint(s.slider);
        // Above the bar and its grip lines only the thumb's body is drawn, H/2 wide around its centre.
        float coverage = 0.0f, moment = 0.0f;
        for (int x = 0; x < 100; ++x)
        {
            const auto a = image.getPixelAt(x, 2).getFloatAlpha();
            coverage += a;
            moment += a * (static_cast<float>(x) + 0.5f);
        }
        ASSERT_GT(coverage, 8.0f) << value;
        EXPECT_NEAR(moment / coverage, value == 0.0 ? 5.0f : 95.0f, 0.5f) << value;
    }
}

TEST(StyleSheetLinearSlider, AVerticalThumbNeedsRoomForTwoQuarterThumbs)
{
    StyleSheet sheet;
    for (int h : { 17, 18 })
    {
        LinearSlider s(sheet, juce::Slider::LinearVertical, 40, h, 0.0, 1.0, 0.5);
        juce::Image image(juce::Image::ARGB, 40, h, true);
        juce::Graphics g(image);
        sheet.drawLinearSliderThumb(g, 0, 0, 40, h, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, s.slider);
        EXPECT_EQ(isBlank(image), h == 17) << h;
    }
}

TEST(StyleSheetLinearSlider, TwoValueStylesDrawTheSpanAndTwoMarkersButNoThumb)
{
    StyleSheet sheet;
    CountingSlider slider(juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    const StyledComponent styled(slider, sheet);
    slider.setRange(0.0, 1.0);
    slider.setBounds(0, 0, 100, 20);
    slider.setMinAndMaxValues(0.2, 0.7, juce::dontSendNotification);
    const auto image = paint(slider);
    const auto low = slider.getPositionOfValue(0.2), high = slider.getPositionOfValue(0.7);

    // Above the bar only the markers show: in each half of the row, three pixels' worth of the text colour
    // centred on its value's position.
    const auto marker = sheet.findColour(StyleSheet::textColorId);
    const auto split = juce::roundToInt((low + high) / 2.0f);
    for (auto [from, to, at] : { std::tuple<int, int, float> { 0, split, low }, { split, 100, high } })
    {
        float coverage = 0.0f, moment = 0.0f;
        for (int x = from; x < to; ++x)
        {
            const auto c = image.getPixelAt(x, 2);
            coverage += c.getFloatAlpha() / marker.getFloatAlpha();
            moment += (static_cast<float>(x) + 0.5f) * c.getFloatAlpha() / marker.getFloatAlpha();
            if (c.getAlpha() > 0xc0)
            {
                EXPECT_TRUE(near(c.withAlpha(1.0f), marker.withAlpha(1.0f), 3)) << x;
            }
        }
        EXPECT_NEAR(coverage, 3.0f, 0.1f) << at;
        EXPECT_NEAR(moment / coverage, at, 0.1f) << at;
    }

    // Inside the span the fill lies over the bar; outside it, the bar alone.
    EXPECT_GT(image.getPixelAt(juce::roundToInt((low + high) / 2), 10).getAlpha(),
              image.getPixelAt(juce::roundToInt(high) + 10, 10).getAlpha());
}

TEST(StyleSheetLinearSlider, ADisabledSliderIsHalfTransparentUntilEnabledAndAPaintWritesOnlyChanges)
{
    StyleSheet sheet;
    LinearSlider s(sheet, juce::Slider::LinearHorizontal, 100, 20, 0.0, 1.0, 0.5);
    s.slider.setEnabled(false);
    paint(s.slider);
    EXPECT_NEAR(s.slider.getAlpha(), 0.5f, 1.0f / 255.0f);
    paint(s.slider);
    EXPECT_EQ(s.slider.alphaChanges, 1);

    s.slider.setEnabled(true);
    paint(s.slider);
    EXPECT_FLOAT_EQ(s.slider.getAlpha(), 1.0f);
    EXPECT_EQ(s.slider.alphaChanges, 2);
}

TEST(StyleSheetRotarySlider, TwoArcsShowTheValueOverTheWholeSweep)
{
    for (const auto& base : bases())
    {
        StyleSheet sheet;
        sheet.buildColors(base.colour);
        CountingSlider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        const StyledComponent styled(knob, sheet);
        knob.setRange(0.0, 1.0);
        knob.setValue(0.5, juce::dontSendNotification);
        knob.setBounds(0, 0, 60, 60);
        const auto changesBefore = knob.lookAndFeelChanges;

        const auto image = paint(knob);
        // Centre (30, 30), radius 27, the value at 12 o'clock: 7:30 lies in the value's arc, 4:30 only in the
        // whole sweep's. Both lie below the name (upper half) and the value (centred over the whole knob, up to
        // its full width): the texts may cross the ring at 3 and 9 o'clock.
        EXPECT_TRUE(near(image.getPixelAt(10, 49), sheet.findColour(StyleSheet::raisedColorId), 3)) << base.name;
        EXPECT_TRUE(near(image.getPixelAt(49, 49), sheet.findColour(StyleSheet::deepBackgroundColorId), 3))
            << base.name;

        // The knob draws its own texts: the text box goes, once.
        EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_FALSE(knob.isTextBoxEditable());
        paint(knob);
        EXPECT_EQ(knob.lookAndFeelChanges, changesBefore + 1) << base.name;
    }
}
