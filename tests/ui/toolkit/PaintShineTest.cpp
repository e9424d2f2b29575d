/*
 * Checks the strength of the sheen that paintShine lays over a component and where its highlight
 * falls. The pixel tests paint into an image of the component's own size, and brightestPoint turns
 * such an image into one position. The monitor test puts two real windows on the desktop, lets
 * messages run, and then compares their highlights, so it needs a display and is skipped without
 * one.
 */
#include "support/ProcessorFixture.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

namespace
{
// A component that is nothing but the sheen, so its brightest pixel is the highlight.
struct ShineOnly : juce::Component
{
    ShineOnly() { setColour(StyleSheet::raisedColorId, juce::Colour(0xff8090a0)); }
    void paint(juce::Graphics& g) override { paintShine(g, this); }
};

juce::Image paintOver(juce::Component& c, juce::Colour background)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(background);
    paintShine(g, &c);
    return image;
}

// The centre of the pixels that share the greatest brightness.
juce::Point<float> brightestPoint(const juce::Image& image)
{
    // Starts below any possible level, so even a black first pixel, level 0, becomes the first
    // best.
    int best = -1;
    juce::Point<double> sum;
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            const int level = c.getRed() + c.getGreen() + c.getBlue();
            // A brighter pixel discards the ties gathered so far and is then counted by the next
            // test. Levels 5, 7, 7 at x = 0, 1, 2 give an x of 1.5.
            if (level > best)
            {
                best = level;
                sum = {};
                count = 0;
            }
            if (level == best)
            {
                sum += juce::Point<double>(x, y);
                ++count;
            }
        }
    // With no pixels the count is 0, and dividing by at least 1 yields the origin.
    return (sum / (double) juce::jmax(1, count)).toFloat();
}
} // namespace

TEST(PaintShine, NeverLaysMoreThanAFaintVeilOverWhatLiesBelow)
{
    ShineOnly c;
    for (auto size : { juce::Point<int>(200, 100), juce::Point<int>(30, 300), juce::Point<int>(1, 1) })
    {
        c.setSize(size.x, size.y);
        const auto image = paintOver(c, juce::Colours::transparentBlack);
        int maxAlpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                maxAlpha = juce::jmax(maxAlpha, (int) image.getPixelAt(x, y).getAlpha());
        // 13 of 255 is about 5 % opacity.
        EXPECT_LE(maxAlpha, 13) << size.toString();
    }

    // A component of no size, or none, paints nothing and does not fail.
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    c.setSize(0, 0);
    paintShine(g, &c);
    paintShine(g, nullptr);
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0);
}

// Real windows under Xvfb: the highlight follows where the window stands on its monitor.
TEST(PaintShine, TheHighlightLeansTowardsTheMonitorsCentre)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    const auto area = display->totalArea;
    const int centreX = area.getX() + area.getWidth() / 2;

    ShineOnly left, centred;
    // This window's middle is 140 px from the monitor's left edge, so on a monitor wider than 280
    // px the centre lies to its right.
    left.setBounds(area.getX() + 40, area.getY() + 300, 200, 100);
    // Half of the 200 px width is taken off, which puts the window's middle on centreX.
    centred.setBounds(centreX - 100, area.getY() + 300, 200, 100);
    for (auto* c : { &left, &centred })
    {
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
    }
    // Runs the message loop after both windows go on the desktop and before their positions
    // matter.
    ProcessorFixture::pumpMessages(200);

    const auto leftPoint = brightestPoint(paintOver(left, juce::Colours::black));
    // The window's own middle is x = 100; the highlight must lie over 10 px to the right of it.
    EXPECT_GT(leftPoint.x, 100.0f + 10.0f);
    EXPECT_LT(leftPoint.y, 50.0f);

    const auto centredPoint = brightestPoint(paintOver(centred, juce::Colours::black));
    EXPECT_NEAR(centredPoint.x, 100.0f, 2.0f);
    EXPECT_LT(centredPoint.y, 50.0f - 20.0f);
    EXPECT_NEAR(shineCentre(centred).x, 100.0f, 0.5f);

    for (auto* c : { &left, &centred })
        c->removeFromDesktop();
}
