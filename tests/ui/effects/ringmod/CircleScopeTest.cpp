/*
 * Runs the scope without a window: samples go straight into the ring modulator's output queue, and
 * each paint into an off-screen image is one frame that reads the queue and moves the drift. The
 * tests then look at the scope's two internal images and its drift values. The beat comes from a
 * scripted transport pushed into a play head in shared data, so a change to the transport counts
 * only after follow().
 */
#include "effects/ringmod/RingModProcessor.h"
#include "framework/shared/MySharedData.h"
#include "support/ScriptedPlayHead.h"
#include "ui/effects/ringmod/CircleScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct CircleScopeTest : ::testing::Test
{
    CircleScopeTest()
    {
        scope.setRandomSeed(3);
        scope.setSize(300, 200);
        transport.sampleRate = 48000.0;
        transport.playing = false;
        follow();
    }

    // The play head is shared and can outlive the fixture, so it is left stopped at sample 0 for
    // the next test.
    ~CircleScopeTest() override
    {
        transport.playing = false;
        transport.timeInSamples = 0;
        follow();
    }

    void follow() { sharedData->getPlayHead().updateFromDAW(&transport); }

    // n samples of a three-note chord into the output node's queue, as the audio thread would.
    void feedChord(int n)
    {
        std::vector<float> v((size_t) n);
        // t is a member and runs on between calls, so successive chunks join without a jump in the
        // wave.
        for (int i = 0; i < n; ++i, ++t)
            v[(size_t) i] = (float) (0.3 * (std::sin(0.031 * t) + std::sin(0.039 * t) + std::sin(0.047 * t)));
        queue->writeTo(v.data(), n);
    }

    juce::Image frame()
    {
        juce::Image image(juce::Image::ARGB, scope.getWidth(), scope.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        scope.paint(g);
        return image;
    }

    int brightestAlpha()
    {
        int best = 0;
        // Both images are scanned, so the result does not depend on which one the last frame drew
        // into.
        for (int i = 0; i < 2; ++i)
        {
            const auto& image = scope.getImage(i);
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    best = juce::jmax(best, (int) image.getPixelAt(x, y).getAlpha());
        }
        return best;
    }

    juce::SharedResourcePointer<MySharedData> sharedData;
    ScriptedPlayHead transport;
    RingModProcessor ring;
    LockFreeQueue::Ptr queue = ring.getOutputNode().getLockFreeQueue(0);
    CircleScope scope { &ring };
    double t = 0.0;
};

// Leaves out the centre, so a held shape still compares equal while its centre moves.
bool sameShape(const CircleScope::Drift& a, const CircleScope::Drift& b)
{
    return a.fade == b.fade && a.hue == b.hue && a.saturation == b.saturation && a.zoom == b.zoom
           && a.rotation == b.rotation;
}
} // namespace

TEST_F(CircleScopeTest, ReadsAtMost512SamplesAndDrawsNoTraceBelowFour)
{
    EXPECT_EQ(scope.getImage(0).getBounds(), juce::Rectangle<int>(300, 200));
    EXPECT_TRUE(scope.isOpaque());

    feedChord(3);
    frame();
    EXPECT_EQ(scope.getSamplesRead(), 3);
    EXPECT_FALSE(scope.addedTrace());
    EXPECT_EQ(brightestAlpha(), 0);

    feedChord(700);
    frame();
    EXPECT_EQ(scope.getSamplesRead(), CircleScope::maxSamples);
    // The three earlier samples were already read, so 700 - 512 = 188 remain.
    EXPECT_EQ(queue->getNumReady(), 700 - CircleScope::maxSamples);
    EXPECT_TRUE(scope.addedTrace());
    EXPECT_GT(brightestAlpha(), 200);
}

TEST_F(CircleScopeTest, TheShapeDriftsEveryFrameWhileStoppedAndOnlyOnBeatOneWhilePlaying)
{
    for (int i = 0; i < 3; ++i)
    {
        const auto before = scope.getDrift();
        frame();
        EXPECT_FALSE(sameShape(before, scope.getDrift())) << "stopped, frame " << i;
    }

    transport.playing = true;
    // One beat is 48000 * 60 / 120 = 24000 samples, so this is 100 samples past the start of the
    // beat.
    transport.timeInSamples = 24000 + 100; // beat 2 at 120 bpm
    follow();
    ASSERT_EQ(sharedData->getPlayHead().getCurrentBeat(), 2);
    const auto held = scope.getDrift();
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_TRUE(sameShape(held, scope.getDrift()));
    EXPECT_NE(held.centreX, scope.getDrift().centreX) << "the centre drifts on every frame";

    transport.timeInSamples = 4 * 24000 + 100; // beat 1 of the next bar
    follow();
    frame();
    EXPECT_FALSE(sameShape(held, scope.getDrift()));
}

TEST_F(CircleScopeTest, TrailsFadeOutWhenNothingArrives)
{
    for (int i = 0; i < 10; ++i)
    {
        feedChord(400);
        frame();
    }
    ASSERT_GT(brightestAlpha(), 200);
    for (int i = 0; i < 30; ++i)
        frame();
    // 0.05 * 255 is 12.75, cut to 12, so the brightest alpha left may be at most 11.
    EXPECT_LT(brightestAlpha(), (int) (0.05 * 255.0));
}
