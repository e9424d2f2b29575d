#include "framework/shared/MySharedData.h"
#include "ui/goniometer/Goniometer.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A 400 x 200 goniometer with transparent images, fed as the audio thread would.
struct GoniometerTest : ::testing::Test
{
    GoniometerTest()
    {
        left->setTotalSize(4096);
        right->setTotalSize(4096);
        scope.setSize(400, 200);
        for (int i = 0; i < 2; ++i)
            scope.getImage(i).clear(scope.getImage(i).getBounds());
    }

    void feed(float l, float r, int n)
    {
        const std::vector<float> ls((size_t) n, l), rs((size_t) n, r);
        left->writeTo(ls.data(), n);
        right->writeTo(rs.data(), n);
    }

    juce::Image paintCanvas()
    {
        juce::Image image(juce::Image::ARGB, scope.getWidth(), scope.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        scope.getCanvas().paint(g);
        return image;
    }

    static int brightestAlphaAround(const juce::Image& image, int x, int y, int radius)
    {
        int best = 0;
        for (int py = y - radius; py <= y + radius; ++py)
            for (int px = x - radius; px <= x + radius; ++px)
                best = std::max(best, (int) image.getPixelAt(px, py).getAlpha());
        return best;
    }

    RefreshReadiness::ScopedForce ready;
    LockFreeQueue::Ptr left { new LockFreeQueue() }, right { new LockFreeQueue() };
    Goniometer scope { left, right };
};
} // namespace

TEST_F(GoniometerTest, EachFrameShowsAtOnceAndEchoesThePreviousFrame)
{
    // A fresh play head stands on the first beat, so each frame also takes a drift step.
    ASSERT_EQ(juce::SharedResourcePointer<MySharedData>()->getPlayHead().getCurrentBeat(), 1);

    feed(1.0f, 1.0f, 30); // lands at (W/2 + W/4, H/2 + H/4)
    const auto first = paintCanvas();
    EXPECT_EQ(first.getPixelAt(300, 150).getAlpha(), 255);
    EXPECT_EQ(scope.getTrace().getLastSampleCount(), 30);
    EXPECT_NE(scope.getTrace().getPersistence(), 0.75f);

    // The second frame goes into the other image: the first frame's point is not there faded, it comes
    // back only as the echo, zoomed out from the centre by about 1.05.
    feed(0.0f, 0.0f, 30);
    const auto second = paintCanvas();
    EXPECT_EQ(second.getPixelAt(200, 100).getAlpha(), 255);
    EXPECT_LT(second.getPixelAt(300, 150).getAlpha(), 20);
    // One pixel spread by the resampling; the drift steps persistence, zoom and rotation at random, so the
    // echo lands near, not on, a fixed pixel and its level varies by a few steps.
    EXPECT_GT(brightestAlphaAround(second, 305, 152, 4), 25);

    // Ten ready samples draw nothing: the images keep what they have, and the canvas goes on alternating.
    const auto image0 = scope.getImage(0).createCopy(), image1 = scope.getImage(1).createCopy();
    feed(-1.0f, -1.0f, 10);
    const auto third = paintCanvas();
    EXPECT_EQ(third.getPixelAt(300, 150).getAlpha(), 255);
    for (int py = 0; py < 200; py += 7)
        for (int px = 0; px < 400; px += 7)
        {
            ASSERT_EQ(scope.getImage(0).getPixelAt(px, py), image0.getPixelAt(px, py));
            ASSERT_EQ(scope.getImage(1).getPixelAt(px, py), image1.getPixelAt(px, py));
        }
    EXPECT_EQ(left->getNumReady(), 10);
}

TEST_F(GoniometerTest, BelowOneHundredPixelsTheImagesAndLayoutStay)
{
    Goniometer small { left, right };
    small.setSize(80, 80);
    EXPECT_EQ(small.getImage(0).getBounds(), juce::Rectangle<int>(500, 500));
    EXPECT_TRUE(small.getCanvas().getBounds().isEmpty());

    small.setSize(100, 100);
    EXPECT_EQ(small.getImage(1).getBounds(), juce::Rectangle<int>(100, 100));
    EXPECT_EQ(small.getCanvas().getBounds(), small.getLocalBounds());
    EXPECT_TRUE(small.isOpaque());
}

TEST_F(GoniometerTest, BoundParametersMakeItAPadThatLeavesTheCursorAlone)
{
    const juce::NormalisableRange<float> unit { 0.0f, 1.0f };
    MidiParam x { "x", unit }, y { "y", unit };
    scope.linkXY(&x, &y);

    scope.mouseDown(ToolkitEvents::at(scope, { 100.0f, 50.0f }));
    EXPECT_FLOAT_EQ(x.getValue(), 0.25f);
    EXPECT_FLOAT_EQ(y.getValue(), 0.75f);
    scope.mouseDrag(ToolkitEvents::at(scope, { 500.0f, -20.0f }, juce::ModifierKeys::leftButtonModifier,
                                      juce::Point<float>(100.0f, 50.0f)));
    EXPECT_FLOAT_EQ(x.getValue(), 1.0f);
    EXPECT_FLOAT_EQ(y.getValue(), 1.0f);
    EXPECT_EQ(scope.getMouseCursor(), juce::MouseCursor());
    scope.mouseUp(ToolkitEvents::at(scope, { 500.0f, -20.0f }));
    EXPECT_EQ(scope.getMouseCursor(), juce::MouseCursor());
    EXPECT_EQ(x.getParam()->getGestureCount(), 1);
    EXPECT_FALSE(y.isGesturing());
}
