#include <gtest/gtest.h>

#include "framework/nodes/AudioNode.h"
#include "framework/shared/MySharedData.h"
#include "support/ProcessorFixture.h"
#include "support/ReviewImages.h"
#include "turntable/VantorelProcessor.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/meters/MidiLevelIndicator.h"

#include <cmath>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// A meter whose levels the test sets, shown on a desktop window. No messages are pumped, so only the test's
// own paints move the peak holds.
struct ScriptedMeter : AudioLevelIndicator
{
    ScriptedMeter(int w, int h) : AudioLevelIndicator(nullptr, "Meter")
    {
        setSize(w, h);
        addToDesktop(juce::ComponentPeer::windowIsTemporary);
        setVisible(true);
    }
    ~ScriptedMeter() override { removeFromDesktop(); }

    void set(float rms, float peakLevel)
    {
        level = rms;
        peak = peakLevel;
    }
    juce::Image paintImage()
    {
        juce::Image image(juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g(image);
        paint(g);
        return image;
    }

    float readLevel(int) override { return level; }
    float readPeak(int) override { return peak; }

    juce::SharedResourcePointer<MySharedData> shared;
    float level = 0.0f, peak = 0.0f;
};

// The first and last lit row of a column, or (-1, -1) for an empty one.
std::pair<int, int> litRows(const juce::Image& image, int x)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(x, y).getAlpha() > 0)
        {
            if (first < 0)
                first = y;
            last = y;
        }
    return { first, last };
}

// The top of the bar in a column: the first row of the lit run that rises from its lower part.
int barTop(const juce::Image& image, int x)
{
    int y = image.getHeight() * 9 / 10;
    while (y > 0 && image.getPixelAt(x, y - 1).getAlpha() > 0)
        --y;
    return y;
}
} // namespace

TEST(AudioLevelIndicator, BarsFollowTheRmsLevelOnTheDefaultScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    struct Case
    {
        float rms;
        int firstRow; // -1: an empty bar
    };
    // 0.1 is -20 dB: the lower three quarters; above full scale the bar stops at the top; silence, a
    // negative and a NaN level are -100 dB, below the scale.
    for (const auto& c :
         { Case { 0.1f, 25 }, Case { 4.0f, 0 }, Case { 0.0f, -1 }, Case { -0.5f, -1 }, Case { std::nanf(""), -1 } })
    {
        SCOPED_TRACE(c.rms);
        ScriptedMeter meter(40, 100);
        meter.set(c.rms, 0.0f);
        const auto image = meter.paintImage();
        for (const int x : { 10, 30 })
        {
            const auto rows = litRows(image, x);
            EXPECT_EQ(rows.first, c.firstRow) << x;
            if (c.firstRow >= 0)
            {
                EXPECT_GE(rows.second, 95) << x; // down to the bottom, where the gradient fades out
            }
        }
        if (c.firstRow < 0) // an empty bar and no marker: nothing at all
        {
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
        }
    }
}

TEST(AudioLevelIndicator, PeakHoldJumpsUpAndFallsFivePercentPerFrame)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ScriptedMeter meter(40, 100);

    meter.set(0.0f, 0.5f); // -6.02 dB on -80..0
    const auto image = meter.paintImage();
    EXPECT_NEAR(meter.getPeakHold(0), 0.9247f, 1e-3f);
    EXPECT_NEAR(meter.getPeakHold(1), 0.9247f, 1e-3f);
    EXPECT_EQ(litRows(image, 10), std::make_pair(7, 9)); // the 2-pixel marker from y 7.5

    meter.set(0.0f, 1.0f);
    meter.paintImage();
    EXPECT_FLOAT_EQ(meter.getPeakHold(0), 1.0f);
    meter.set(0.0f, 0.0f);
    for (const float expected : { 0.95f, 0.9025f, 0.857375f })
    {
        meter.paintImage();
        EXPECT_NEAR(meter.getPeakHold(0), expected, 1e-5f);
        EXPECT_NEAR(meter.getPeakHold(1), expected, 1e-5f);
    }
}

// The vertical blank asks for a frame only while the bars or the falling marker move by what can be seen.
TEST(AudioLevelIndicator, AMeterAsksForFramesOnlyWhileItMoves)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    double now = 5000.0;
    const auto previous = SyncRepaintComponent::setClock([&now] { return now; });
    ScriptedMeter meter(40, 100);
    // A blank a little further apart than the 40 Hz cap; a frame it asks for is painted before the next.
    const auto blank = [&] {
        now += 0.026;
        const auto before = meter.getFrameRequests();
        meter.vb_update(now);
        if (meter.getFrameRequests() == before)
            return false;
        meter.paintImage();
        return true;
    };
    const auto framesIn = [&](int blanks) {
        int frames = 0;
        for (int i = 0; i < blanks; ++i)
            frames += blank() ? 1 : 0;
        return frames;
    };

    meter.set(0.1f, 0.0f);
    EXPECT_EQ(framesIn(10), 1) << "a steady level is one frame";

    // A peak, then silence: the marker falls 5 % of its height a frame, then stops asking.
    meter.set(0.1f, 0.8f);
    EXPECT_EQ(framesIn(1), 1);
    meter.set(0.1f, 0.0f);
    const int falling = framesIn(400);
    EXPECT_GT(falling, 80);
    EXPECT_LT(falling, 300);
    EXPECT_EQ(framesIn(40), 0) << "settled";
    EXPECT_TRUE(meter.isStill());

    meter.set(0.2f, 0.0f);
    EXPECT_TRUE(blank()) << "a new level is drawn at once";
    EXPECT_LE(framesIn(40), 2) << "and the meter settles again";
    EXPECT_TRUE(meter.isStill());
    SyncRepaintComponent::setClock(previous);
}

TEST(AudioLevelIndicator, GlowReddensTheBarOnlyAsThePeakNearsFullScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    // The bar's green at half height, without glow (a peak at 0.8 of the scale) and with one.
    const auto greenAtMiddle = [](float peak) {
        ScriptedMeter meter(40, 100);
        meter.set(1.0f, peak);
        return meter.paintImage().getPixelAt(10, 50);
    };
    const auto plain = greenAtMiddle(std::pow(10.0f, -16.0f / 20.0f));
    ASSERT_EQ(plain.getAlpha(), 255);

    struct Case
    {
        float peak, alpha;
    };
    for (const auto& c : { Case { 0.5f, 0.1644f }, Case { 1.0f, 0.33f }, Case { 10.0f, 0.33f } })
    {
        SCOPED_TRACE(c.peak);
        const auto glowing = greenAtMiddle(c.peak);
        EXPECT_NEAR(1.0f - (float) glowing.getGreen() / (float) plain.getGreen(), c.alpha, 0.01f);
        EXPECT_GE(glowing.getRed(), plain.getRed());
    }
    const auto below = greenAtMiddle(std::pow(10.0f, -12.5f / 20.0f)); // 0.84 of the scale
    EXPECT_EQ(below.getGreen(), plain.getGreen());
}

TEST(AudioLevelIndicator, FaderParameterSetsTheDefaultAndTheScale)
{
    juce::SharedResourcePointer<MySharedData> shared;
    MidiParam gain("Channel Gain", { -60.0f, 6.0f });
    gain.setMaxRange(-60.0f, 6.0f);
    gain.setRange(-60.0f, 6.0f);

    AudioLevelIndicator meter(nullptr, {});
    meter.setSize(40, 100);
    meter.addSliderParam(&gain, true);
    EXPECT_NEAR(gain.getDefaultValue(), 60.0f / 66.0f, 1e-5f);
    EXPECT_EQ(meter.getMinDb(), -60.0f);
    EXPECT_EQ(meter.getMaxDb(), 6.0f);
    ASSERT_NE(meter.getSlider(), nullptr);
    EXPECT_EQ(meter.getName(), "Channel Ga"); // cut to 10 characters
    EXPECT_EQ(meter.getSlider()->getName(), "Channel Ga");
    EXPECT_EQ(meter.getSlider()->style, QV_Slider::linearVerticalStyle);
    EXPECT_EQ(meter.getSlider()->getMidiParam(), &gain);
    EXPECT_EQ(meter.getSlider()->getBounds(), meter.getLocalBounds());

    // Not adopted: the scale stays; a range above 0 dB resets to its bottom rather than off the fader.
    MidiParam trim("Trim", { 3.0f, 12.0f });
    trim.setMaxRange(3.0f, 12.0f);
    meter.addSliderParam(&trim, false);
    EXPECT_EQ(meter.getMinDb(), -60.0f);
    EXPECT_EQ(meter.getMaxDb(), 6.0f);
    EXPECT_NEAR(trim.getDefaultValue(), 0.0f, 1e-6f);
    EXPECT_EQ(meter.getSlider()->getMidiParam(), &trim);
    EXPECT_EQ(meter.getNumChildComponents(), 1);
}

TEST(AudioLevelIndicator, ANodesSkewedVolumeResetsToZeroDecibels)
{
    juce::SharedResourcePointer<MySharedData> shared;
    AudioNode node("out");
    AudioLevelIndicator meter(&node, "Out");
    EXPECT_EQ(meter.getMinDb(), -80.0f);
    EXPECT_EQ(meter.getMaxDb(), 6.0f);
    EXPECT_EQ(meter.getSlider()->getMidiParam(), &node.volume);
    EXPECT_EQ(meter.getName(), "Out");
    EXPECT_FALSE(meter.getWantsKeyboardFocus());

    node.volume.setParamValue(-30.0f);
    node.volume.setValueNotifyingHost(node.volume.getDefaultValue());
    EXPECT_NEAR(node.volume.getParamValue(), 0.0f, 0.05f);
}

TEST(AudioLevelIndicator, SmallMetersHideTheFaderButKeepTheirBars)
{
    juce::SharedResourcePointer<MySharedData> shared;
    AudioNode node("in");
    AudioLevelIndicator meter(&node, "In");
    struct Case
    {
        int w, h;
        bool visible;
    };
    for (const auto& c :
         { Case { 10, 100, false }, Case { 11, 100, true }, Case { 40, 30, false }, Case { 40, 31, true } })
    {
        meter.setSize(c.w, c.h);
        EXPECT_EQ(meter.getSlider()->isVisible(), c.visible) << c.w << " x " << c.h;
    }
    meter.setSliderVisible(false);
    EXPECT_FALSE(meter.getSlider()->isVisible());
    meter.setSliderVisible(true);
    EXPECT_TRUE(meter.getSlider()->isVisible());
}

// The meter on the plug-in's own input node, fed a 1 kHz sine of RMS 0.1 on "Vinyl In".
TEST(AudioLevelIndicator, MeasuresTheProcessorsInputNode)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* vantorel = dynamic_cast<VantorelProcessor*>(processor.get());
    ASSERT_NE(vantorel, nullptr);
    ASSERT_EQ(processor->getBus(true, 0)->getName(), "Vinyl In");

    ProcessorFixture fixture(*processor);
    ASSERT_TRUE(fixture.prepare(44100.0, 512));
    AudioLevelIndicator meter(&vantorel->getInputNode(), "In");
    meter.setScale(-80.0f, 0.0f); // the node's fader reaches +6 dB; the check is on the default scale
    meter.setSize(40, 100);
    meter.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    meter.setVisible(true);

    juce::Image image(juce::Image::ARGB, 40, 100, true);
    {
        juce::Graphics g(image);
        meter.paint(g); // the first read turns the node's metering on
    }
    const auto amplitude = 0.1f * std::sqrt(2.0f);
    int64_t sample = 0;
    // 1.2 s: the node's 100 ms window then lies well past the processor's start-up.
    fixture.processBlocks(100, [&](juce::AudioBuffer<float>& block, int) {
        for (int i = 0; i < block.getNumSamples(); ++i, ++sample)
        {
            const auto v = amplitude
                           * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) sample
                                              / 44100.0);
            block.setSample(0, i, v);
            block.setSample(1, i, v);
        }
    });
    image.clear(image.getBounds());
    {
        juce::Graphics g(image);
        meter.paint(g);
    }
    for (const int x : { 10, 30 })
        EXPECT_NEAR(barTop(image, x), 25, 2) << x; // the peak hold marker sits higher, at -17 dB
    meter.removeFromDesktop();
}

// For a person to look at, not compared: meters silent, at -20 dB with a -6 dB peak (hold and glow), near
// full scale with a falling hold, with the node's fader over them, and MIDI dots at half activity.
TEST(AudioLevelIndicator, WritesReviewImages)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    juce::Image sheet(juce::Image::ARGB, 300, 140, true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xff202428));

    AudioNode node("out");
    struct Face
    {
        float rms, peak, previousPeak;
        bool fader;
    };
    int x = 10;
    for (const auto& f : { Face { 0.0f, 0.0f, 0.0f, false }, Face { 0.1f, 0.5f, 0.5f, false },
                           Face { 0.7f, 0.9f, 1.0f, false }, Face { 0.1f, 0.5f, 0.5f, true } })
    {
        ScriptedMeter meter(40, 120);
        if (f.fader)
            meter.addSliderParam(&node.volume, false);
        meter.set(f.rms, f.previousPeak);
        meter.paintImage();
        meter.set(f.rms, f.peak);
        g.drawImageAt(meter.createComponentSnapshot(meter.getLocalBounds(), true, 1.0f), x, 10);
        x += 50;
    }

    struct HalfActive : MidiLevelIndicator
    {
        float readActivity() const override { return 0.5f; }
    } dots;
    dots.setSize(20, 100);
    juce::Image dotImage(juce::Image::ARGB, 20, 100, true);
    {
        juce::Graphics dg(dotImage);
        dots.paint(dg);
    }
    g.drawImageAt(dotImage, x + 10, 20);
    EXPECT_TRUE(ReviewImages::write(sheet, "meters").existsAsFile());
}
