#include <gtest/gtest.h>

#include "support/ReviewImages.h"
#include "ui/goniometer/GoniometerTrace.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
const juce::Colour base { 0xff3060c0 };

// Two queues the test fills as the audio thread would, and the two images of a 200 x 120 graph.
struct Scope
{
    Scope()
    {
        left->setTotalSize(4096);
        right->setTotalSize(4096);
    }
    void feed(const std::vector<float>& l, const std::vector<float>& r)
    {
        left->writeTo(l.data(), (int) l.size());
        right->writeTo(r.data(), (int) r.size());
    }
    void feed(float l, float r, int n) { feed(std::vector<float>((size_t) n, l), std::vector<float>((size_t) n, r)); }
    bool frame(bool firstBeat = false) { return trace.drawFrame(back, front, firstBeat, base); }

    // Pixels with any alpha outside the given point.
    int litElsewhere(int x, int y) const
    {
        int count = 0;
        for (int py = 0; py < back.getHeight(); ++py)
            for (int px = 0; px < back.getWidth(); ++px)
                if ((px != x || py != y) && back.getPixelAt(px, py).getAlpha() > 0)
                    ++count;
        return count;
    }

    LockFreeQueue::Ptr left { new LockFreeQueue() }, right { new LockFreeQueue() };
    GoniometerTrace trace { left, right };
    juce::Image back { juce::Image::ARGB, 200, 120, true }, front { juce::Image::ARGB, 200, 120, true };
};
} // namespace

TEST(GoniometerTrace, SilencePlotsTheCentreAndTheLevelDecaysPerSample)
{
    Scope scope;
    scope.feed(1.0f, 1.0f, 100);
    ASSERT_TRUE(scope.frame());
    const auto loud = scope.trace.getLevel();
    EXPECT_NEAR(loud, 1.0f - std::pow(0.996f, 100.0f), 1e-4f);

    scope.back.clear(scope.back.getBounds());
    scope.feed(0.0f, 0.0f, 50);
    ASSERT_TRUE(scope.frame());
    EXPECT_NEAR(scope.trace.getLevel(), loud * std::pow(0.996f, 50.0f), 1e-5f);
    EXPECT_EQ(scope.back.getPixelAt(100, 60).getAlpha(), 255);
    EXPECT_EQ(scope.litElsewhere(100, 60), 0);
}

TEST(GoniometerTrace, FullScalePairLightsItsQuadrantPointWithTheHueTurnedByHalf)
{
    Scope scope;
    scope.feed(1.0f, 1.0f, 30);
    ASSERT_TRUE(scope.frame());
    const auto pixel = scope.back.getPixelAt(100 + 50, 60 + 30);
    const auto expected = base.withRotatedHue(0.5f).withSaturation(1.0f);
    EXPECT_EQ(pixel.getAlpha(), 255);
    EXPECT_NEAR(pixel.getHue(), expected.getHue(), 0.01f);
    EXPECT_NEAR(pixel.getSaturation(), 1.0f, 0.01f);
    EXPECT_EQ(scope.litElsewhere(150, 90), 0); // a path of one point strokes nothing
}

TEST(GoniometerTrace, BuffersGrowToTheReadySamplesAndFewerThanTwentyDrawNothing)
{
    Scope scope;
    scope.feed(0.5f, -0.5f, 10);
    scope.back.clear(scope.back.getBounds(), juce::Colours::white);
    EXPECT_FALSE(scope.frame());
    EXPECT_EQ(scope.back.getPixelAt(0, 0), juce::Colours::white); // not even faded
    EXPECT_EQ(scope.trace.getBufferSize(), 200u);

    // 490 more: 500 ready, a ramp from the centre to the right edge and all of it drawn.
    std::vector<float> ramp(490);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 245.0f - 1.0f;
    scope.feed(ramp, std::vector<float>(490, 0.0f));
    scope.back.clear(scope.back.getBounds());
    ASSERT_TRUE(scope.frame());
    EXPECT_EQ(scope.trace.getBufferSize(), 500u);
    EXPECT_EQ(scope.trace.getLastSampleCount(), 500);
    EXPECT_EQ(scope.left->getNumReady(), 0);
    EXPECT_GT(scope.back.getPixelAt(51, 60).getAlpha(), 0);  // L = -0.98, near the start of the ramp
    EXPECT_GT(scope.back.getPixelAt(148, 60).getAlpha(), 0); // L = 0.98, its end

    // Without a queue nothing is drawn.
    GoniometerTrace orphan(scope.left, nullptr);
    scope.feed(0.5f, 0.5f, 40);
    EXPECT_FALSE(orphan.drawFrame(scope.back, scope.front, false, base));
}

TEST(GoniometerTrace, MoreOnTheRightThanTheLeftKeepsTheNewest)
{
    Scope scope;
    scope.left->writeTo(std::vector<float>(20, 0.0f).data(), 20);
    std::vector<float> right(300, -0.5f);
    std::fill(right.end() - 200, right.end(), 0.5f); // the newest 200 fit the buffer
    scope.right->writeTo(right.data(), 300);
    ASSERT_TRUE(scope.frame());
    EXPECT_EQ(scope.right->getNumReady(), 0);
    EXPECT_GT(scope.back.getPixelAt(100, 75).getAlpha(), 0); // R = 0.5
    EXPECT_EQ(scope.back.getPixelAt(100, 45).getAlpha(), 0); // R = -0.5 was dropped
}

TEST(GoniometerTrace, DriftStaysInsideItsLimitsHoweverLongTheFirstBeatLasts)
{
    Scope scope;
    juce::Random random(7);
    auto minZoom = 10.0f, maxZoom = 0.0f;
    for (int i = 0; i < 10000; ++i)
    {
        scope.trace.stepDrift(random);
        ASSERT_GE(scope.trace.getZoom(), 0.95f);
        ASSERT_LE(scope.trace.getZoom(), 1.5f);
        ASSERT_GE(scope.trace.getRotation(), -0.05f);
        ASSERT_LE(scope.trace.getRotation(), 0.05f);
        ASSERT_GE(scope.trace.getPersistence(), 0.5f);
        ASSERT_LE(scope.trace.getPersistence(), 0.99f);
        minZoom = std::min(minZoom, scope.trace.getZoom());
        maxZoom = std::max(maxZoom, scope.trace.getZoom());
    }
    EXPECT_LT(minZoom, 1.0f); // it does wander
    EXPECT_GT(maxZoom, 1.1f);

    // A frame off the first beat leaves the drift alone; one on it takes a step.
    const auto zoom = scope.trace.getZoom(), persistence = scope.trace.getPersistence();
    scope.feed(0.1f, 0.1f, 20);
    ASSERT_TRUE(scope.frame(false));
    EXPECT_EQ(scope.trace.getZoom(), zoom);
    EXPECT_EQ(scope.trace.getPersistence(), persistence);
}

TEST(GoniometerTrace, EchoFadesThePreviousFrameByThePersistence)
{
    Scope scope;
    scope.back.clear(scope.back.getBounds(), juce::Colours::white);
    scope.feed(0.0f, 0.0f, 20);
    ASSERT_TRUE(scope.frame());
    // 0.75 of the old alpha; the empty front image adds nothing to the corner.
    EXPECT_NEAR(scope.back.getPixelAt(0, 0).getAlpha(), 191, 1);

    // The front image's content comes back under the trace at opacity 0.7, turned and zoomed about the centre.
    scope.back.clear(scope.back.getBounds());
    scope.front.clear({ 90, 50, 20, 20 }, juce::Colours::white);
    scope.feed(0.0f, 0.0f, 20);
    ASSERT_TRUE(scope.frame());
    EXPECT_NEAR(scope.back.getPixelAt(95, 55).getAlpha(), 178, 2);
    EXPECT_EQ(scope.back.getPixelAt(10, 10).getAlpha(), 0);
}

TEST(GoniometerTrace, NonFiniteSamplesLightOnlyTheCentre)
{
    const auto inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Scope scope;
    scope.feed({ nan, inf, -inf, nan, inf }, { inf, nan, nan, -inf, inf });
    scope.feed(nan, nan, 20);
    ASSERT_TRUE(scope.frame());
    EXPECT_EQ(scope.back.getPixelAt(100, 60).getAlpha(), 255);
    EXPECT_EQ(scope.litElsewhere(100, 60), 0);
    EXPECT_TRUE(std::isfinite(scope.trace.getLevel()));

    // Far past full scale the points stay on the image's edge.
    scope.back.clear(scope.back.getBounds());
    scope.feed(1.0e30f, -1.0e30f, 20);
    ASSERT_TRUE(scope.frame());
    EXPECT_EQ(scope.back.getPixelAt(199, 0).getAlpha(), 255);
}

// For a person to look at, not compared: 50 frames of a stereo sine pair, each frame echoing the last.
TEST(GoniometerTrace, WritesAReviewImage)
{
    Scope scope;
    scope.back = juce::Image(juce::Image::ARGB, 300, 300, true);
    scope.front = juce::Image(juce::Image::ARGB, 300, 300, true);
    int sample = 0;
    for (int frame = 0; frame < 50; ++frame)
    {
        std::vector<float> l(1100), r(1100);
        for (size_t i = 0; i < l.size(); ++i, ++sample)
        {
            l[i] = 0.8f * std::sin(0.02f * (float) sample);
            r[i] = 0.6f * std::sin(0.03f * (float) sample + 0.7f);
        }
        scope.feed(l, r);
        ASSERT_TRUE(scope.frame(frame % 8 == 0));
        std::swap(scope.back, scope.front);
    }
    juce::Image picture(juce::Image::RGB, 300, 300, true);
    {
        juce::Graphics g(picture);
        g.fillAll(juce::Colour(0xff101418));
        g.drawImageAt(scope.front, 0, 0);
    }
    EXPECT_TRUE(ReviewImages::write(picture, "goniometer").existsAsFile());
}
