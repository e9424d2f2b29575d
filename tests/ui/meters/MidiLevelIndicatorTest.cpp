/*
 * Paints the MIDI activity meter into an image and checks what its middle column shows. A test
 * sizes a meter, sets its scripted activity, and hands it to a helper that turns the painted
 * pixels into a list of dot brightnesses, bottom first. The tests then compare the length of that
 * list or its values. Each test holds the shared data before it builds a meter, so that data
 * outlives the meter.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "ui/meters/MidiLevelIndicator.h"

#include <cmath>
#include <vector>

namespace
{
// Overriding the activity reading lets a test pick the exact level, with no MIDI source behind the
// meter.
struct ScriptedMidiMeter : MidiLevelIndicator
{
    float readActivity() const override { return activity; }
    float activity = 0.0f;
};

// The dots down the middle column, bottom first, by their brightest pixel (0..1).
std::vector<float> dotsOf(ScriptedMidiMeter& meter)
{
    juce::Image image(juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    {
        juce::Graphics g(image);
        meter.paint(g);
    }
    std::vector<float> dots;
    bool inDot = false;
    const auto x = meter.getWidth() / 2;
    for (int y = meter.getHeight() - 1; y >= 0; --y)
    {
        const auto c = image.getPixelAt(x, y);
        // The image starts fully transparent, so a run of nearly opaque pixels is one dot, even
        // when the dot is unlit black.
        if (c.getAlpha() >= 250) // the one-pixel gaps between dots never reach it
        {
            if (! inDot)
                dots.push_back(0.0f);
            inDot = true;
            // The brightest pixel stands for the dot, so darker pixels at its edges do not lower
            // the result.
            dots.back() = std::max(dots.back(), c.getRed() / 255.0f);
            EXPECT_EQ(c.getRed(), c.getGreen()) << y; // yellow, dimmed
            EXPECT_EQ(c.getBlue(), 0) << y;
        }
        else
            inDot = false;
    }
    return dots;
}
} // namespace

TEST(MidiLevelIndicator, DotCountFollowsTheProportions)
{
    juce::SharedResourcePointer<MySharedData> shared;
    struct Case
    {
        int w, h;
        size_t dots;
    };
    // The expected counts fit height over width held between 4 and 12: 100 / 20 gives 5, 60 / 20 =
    // 3 is raised to 4, and 200 / 10 = 20 is cut to 12.
    for (const auto& c : { Case { 20, 100, 5 }, Case { 20, 60, 4 }, Case { 10, 200, 12 }, Case { 20, 400, 12 } })
    {
        ScriptedMidiMeter meter;
        meter.activity = 1.0f;
        meter.setSize(c.w, c.h);
        EXPECT_EQ(dotsOf(meter).size(), c.dots) << c.w << " x " << c.h;
    }
    // A width of zero has no proportion to work from and must give the smallest count.
    EXPECT_EQ(MidiLevelIndicator::dotCountFor(0, 100), 4);
}

TEST(MidiLevelIndicator, ActivityLightsDotsFromTheBottom)
{
    juce::SharedResourcePointer<MySharedData> shared;
    ScriptedMidiMeter meter;
    meter.setSize(20, 100);
    meter.activity = 0.5f;
    const auto dots = dotsOf(meter);
    ASSERT_EQ(dots.size(), 5u);
    // Half activity over five dots is 2.5 dots: two full, the third at half brightness, the upper
    // two dark.
    EXPECT_NEAR(dots[0], 1.0f, 0.01f);
    EXPECT_NEAR(dots[1], 1.0f, 0.01f);
    EXPECT_NEAR(dots[2], 0.5f, 0.02f);
    EXPECT_NEAR(dots[3], 0.0f, 0.01f);
    EXPECT_NEAR(dots[4], 0.0f, 0.01f);

    // Not-a-number and negative activity must both read as silence.
    for (const float odd : { std::nanf(""), -1.0f })
    {
        meter.activity = odd;
        for (const auto d : dotsOf(meter))
            EXPECT_EQ(d, 0.0f);
    }
}

TEST(MidiLevelIndicator, ShowsNothingLitWithoutASource)
{
    juce::SharedResourcePointer<MySharedData> shared;
    MidiLevelIndicator meter;
    meter.setSize(20, 100);
    juce::Image image(juce::Image::ARGB, 20, 100, true);
    juce::Graphics g(image);
    meter.paint(g);
    // With five dots in 100 pixels the lowest covers about rows 80 to 99, so row 90 is near its
    // middle.
    EXPECT_EQ(image.getPixelAt(10, 90).getBrightness(), 0.0f);
}
