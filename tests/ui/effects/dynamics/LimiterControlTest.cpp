/*
 * Tests the limiter's panel: where its controls sit, how the bar shows gain reduction, and how
 * values pass between the controls and the limiter. The limiter keeps attack and release in
 * samples while the knobs show milliseconds, so tests that convert set the shared sample rates
 * first. A loaded scene reaches the controls through the message loop and needs a pump, whereas a
 * slider set with a synchronous notification reaches the limiter at once. The last test runs audio
 * through an equaliser and compares the painted bar with its limiter's current gain.
 */
#include "effects/eq/BalvaneEQAP.h"
#include "framework/nodes/SimpleLimiter.h"
#include "framework/shared/MySharedData.h"
#include "support/EffectHarness.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "ui/effects/dynamics/LimiterControl.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using R = juce::Rectangle<int>;

// Runs the message loop for the given time so that posted clicks and updates arrive. It has to be
// called on the message thread.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Sets the shared rates for one test and puts them back.
struct ScopedRates
{
    ScopedRates(float internal, double device)
        : previousInternal(shared->getInternalSampleRate()), previousDevice(shared->getDeviceSampleRate())
    {
        shared->setInternalSampleRate(internal);
        shared->setDeviceSampleRate(device);
    }
    // The rates are shared by the whole process, so leaving them changed would affect the tests
    // that follow.
    ~ScopedRates()
    {
        shared->setInternalSampleRate(previousInternal);
        shared->setDeviceSampleRate(previousDevice);
    }
    // Must stay the first member: the constructor reads the two previous rates through it, and
    // members are initialised in the order of their declaration.
    juce::SharedResourcePointer<MySharedData> shared;
    const float previousInternal;
    const double previousDevice;
};

// Turns a reduction in dB into the linear gain the limiter would report: 12 dB gives about 0.251,
// 24 dB about 0.063.
float gainForReductionDb(float db) { return std::pow(10.0f, -db / 20.0f); }

// The rows of the bar's middle column that paint() filled in the reduction's gold (children not drawn).
int filledRows(LimiterControl& panel)
{
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        // The inner scope ends the Graphics object, and with it the drawing, before the pixels are
        // read.
        juce::Graphics g(image);
        panel.paint(g);
    }
    const auto bar = panel.getThresholdSlider().getBounds();
    const int x = bar.getCentreX();
    int rows = 0;
    for (int y = bar.getY(); y < bar.getBottom(); ++y)
    {
        const auto c = image.getPixelAt(x, y);
        // Gold has clearly more red than blue, which rules out greys. The alpha limit rules out
        // pixels that paint() left transparent.
        if (c.getRed() > c.getBlue() + 40 && c.getAlpha() > 200)
            ++rows;
    }
    return rows;
}
} // namespace

TEST(LimiterControl, KnobsArePlacedOnlyFrom51PixelsWide)
{
    SimpleLimiter limiter;
    LimiterControl panel(&limiter);

    panel.setSize(50, 200);
    EXPECT_EQ(panel.getEnableButton().getBounds(), R(0, 0, 20, 20));
    // The bar starts at y = 70 and ends 4 px above the bottom: 200 - 70 - 4 = 126. The same sum
    // gives 226 at a height of 300.
    EXPECT_EQ(panel.getThresholdSlider().getBounds(), R(0, 70, 20, 126));
    EXPECT_TRUE(panel.getAttackSlider().getBounds().isEmpty());
    EXPECT_TRUE(panel.getReleaseSlider().getBounds().isEmpty());

    panel.setSize(60, 300);
    EXPECT_EQ(panel.getAttackSlider().getBounds().getPosition(), juce::Point<int>(23, 84));   // 100 - 16.5
    EXPECT_EQ(panel.getReleaseSlider().getBounds().getPosition(), juce::Point<int>(23, 194)); // 200 - 6.5
    EXPECT_EQ(panel.getAttackSlider().getWidth(), 33);

    // Narrowed again, the knobs stay where they were.
    panel.setSize(40, 300);
    EXPECT_EQ(panel.getAttackSlider().getBounds().getPosition(), juce::Point<int>(23, 84));
    EXPECT_EQ(panel.getThresholdSlider().getBounds(), R(0, 70, 20, 226));
}

TEST(LimiterControl, TheBarFillsWithTheGainReductionOver24Decibels)
{
    struct Case
    {
        float gain, fraction;
    };
    // The fraction is the reduction over 24 dB, held between 0 and 1, so 6 dB gives 0.25 and 40 dB
    // still gives 1. Zero, negative and NaN gains have no usable logarithm and count as full
    // reduction.
    const Case cases[] = { { 1.0f, 0.0f },
                           { 2.0f, 0.0f }, // a boost is no reduction
                           { gainForReductionDb(12.0f), 0.5f },
                           { gainForReductionDb(6.0f), 0.25f },
                           { gainForReductionDb(24.0f), 1.0f },
                           { gainForReductionDb(40.0f), 1.0f },
                           { 0.0f, 1.0f },
                           { -0.5f, 1.0f },
                           { std::nanf(""), 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR(LimiterControl::reductionFraction(c.gain), c.fraction, 1.0e-4f) << c.gain;

    // Silence drives the limiter's gain nowhere; a disabled limiter draws no bar at all.
    SimpleLimiter limiter;
    LimiterControl panel(&limiter);
    panel.setSize(60, 274); // a bar 200 px high
    // A new limiter has applied no reduction yet, so none of the bar's 200 rows may be gold.
    EXPECT_EQ(filledRows(panel), 0) << "no reduction, no fill";
    limiter.setEnabled(false);
    EXPECT_TRUE(panel.reductionBarBounds().isEmpty());
}

TEST(LimiterControl, ASceneLoadUpdatesAllFourControlsWithoutWritingBack)
{
    RefreshReadiness::ScopedForce ready;
    // The scene stores lengths in samples, so the expected milliseconds hold only at this rate:
    // 480 / 48000 is 10 ms.
    ScopedRates rates(48000.0f, 48000.0);
    SimpleLimiter limiter;
    LimiterControl panel(&limiter);
    panel.setSize(60, 300);

    juce::ValueTree scene("scene");
    scene.setProperty("useLimiter", false, nullptr);
    scene.setProperty("limThreshold", -9.0f, nullptr);
    scene.setProperty("limAtt", 480.0f, nullptr);   // 10 ms
    scene.setProperty("limRel", 48000.0f, nullptr); // 1000 ms
    limiter.loadScene(scene);
    // The controls pick up the loaded values in the message loop, so they are read only after it
    // has run.
    pump();

    EXPECT_FALSE(panel.getEnableButton().getToggleState());
    EXPECT_DOUBLE_EQ(panel.getThresholdSlider().getValue(), -9.0);
    EXPECT_NEAR(panel.getAttackSlider().getValue(), 10.0, 1.0e-4);
    EXPECT_NEAR(panel.getReleaseSlider().getValue(), 1000.0, 1.0e-3);

    // Values outside the controls' ranges show clamped but stay stored as they were.
    scene.setProperty("limThreshold", 0.0f, nullptr);
    scene.setProperty("limAtt", 4800.0f, nullptr); // 100 ms, past the knob's 20
    limiter.loadScene(scene);
    pump();
    EXPECT_DOUBLE_EQ(panel.getThresholdSlider().getValue(), -3.0);
    EXPECT_DOUBLE_EQ(panel.getAttackSlider().getValue(), 20.0);
    // The limiter is checked as well as the controls, because a control that answered its own
    // update would write the clamped values back: -3 for the threshold and 960 samples for the
    // attack.
    EXPECT_FLOAT_EQ(limiter.getThreshold(), 0.0f);
    EXPECT_FLOAT_EQ(limiter.getAttack(), 4800.0f);
    EXPECT_FLOAT_EQ(limiter.getRelease(), 48000.0f);
}

TEST(LimiterControl, MillisecondsBecomeSamplesAtTheInternalRateAndNoRateKeepsTheStoredLengths)
{
    RefreshReadiness::ScopedForce ready;
    SimpleLimiter limiter;
    LimiterControl panel(&limiter);
    panel.setSize(60, 300);
    {
        // With a rate of 0 there is no factor between milliseconds and samples. Moving the knob to
        // 5 ms would come out as 0 samples, so the stored 123 and 4567 must survive both the
        // refresh and the move.
        ScopedRates rates(0.0f, 0.0);
        limiter.setAttack(123.0f);
        limiter.setRelease(4567.0f);
        panel.refreshUI();
        panel.getAttackSlider().setValue(5.0, juce::sendNotificationSync);
        pump();
        EXPECT_FLOAT_EQ(limiter.getAttack(), 123.0f);
        EXPECT_FLOAT_EQ(limiter.getRelease(), 4567.0f);
    }

    ScopedRates rates(96000.0f, 48000.0); // the internal rate counts, not the host's
    panel.getAttackSlider().setValue(10.0, juce::sendNotificationSync);
    // 10 ms at 96 samples per millisecond are 960 samples; the device rate would give 480.
    EXPECT_FLOAT_EQ(limiter.getAttack(), 960.0f);
    panel.getReleaseSlider().setValue(100.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(limiter.getRelease(), 9600.0f);
    panel.getThresholdSlider().setValue(-7.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(limiter.getThreshold(), -7.5f);

    panel.getEnableButton().triggerClick();
    // Unlike the sliders above, the click is posted as a message and takes effect only once the
    // loop runs.
    pump();
    EXPECT_FALSE(limiter.isEnabled());
}

TEST(LimiterControl, OnTheRunningEqualiserTheFillFollowsThatFramesGain)
{
    BalvaneEQAP eq;
    EffectHarness harness(eq);
    harness.prepare(48000.0, 512);
    // A full-scale sine raised by 12 dB gives the limiter a steady overload to work on.
    eq.getMidiParam(BalvaneEQAP::postGainIndex)->setParamValue(12.0f);
    for (int b = 0; b < BalvaneEQAP::numBands; ++b)
        eq.getBand(b).set = false; // the sine passes flat into the gain and the limiter

    LimiterControl panel(&eq.getOutputLimiter());
    panel.setSize(60, 274);
    const int barHeight = panel.getThresholdSlider().getHeight();
    double phase = 0.0;
    // The phase is captured by reference and so runs on through all blocks and frames. It advances
    // once per sample, outside the channel loop, so all channels carry the same signal.
    const auto sineFill = [&phase](juce::AudioBuffer<float>& block, int) {
        for (int i = 0; i < block.getNumSamples();
             ++i, phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0)
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample(c, i, (float) std::sin(phase));
    };

    for (int frame = 0; frame < 6; ++frame)
    {
        harness.processBlocks(20, sineFill);
        // No audio runs between this read and the painting below, so the bar is drawn from the
        // same gain.
        const float gain = eq.getOutputLimiter().getCurrentGain();
        const float reductionDb = -20.0f * std::log10(gain);
        EXPECT_GT(reductionDb, 6.0f) << "12 dB over a 0 dB threshold is limited";
        // A reduction of 12 dB would fill 12 / 24 of the 200 px bar, that is 100 rows. One row of
        // tolerance covers the rounding to whole pixels.
        const float expected = juce::jmin(reductionDb / 24.0f, 1.0f) * (float) barHeight;
        EXPECT_NEAR((float) filledRows(panel), expected, 1.0f) << frame;
    }

    ReviewImages::writeComponent(panel, "LimiterControl-limiting");
}
