/*
 * Paints sliders into off-screen images and compares single pixels with colours worked out from
 * the slider's own palette, so no window is needed. A fixture binds a coloured parameter to a
 * slider of a chosen size, and a knob's ring is probed at fixed clock positions. The modulation
 * trail is tested by filling the audio buffer and calling the timer callback by hand, which makes
 * each tick exact. The knob cache is checked through its counters, since pictures alone would not
 * show needless rendering.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "modulation/sources/AudioMod.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
// Calls paint alone, so child components such as the label are left out. The image starts
// transparent, and alpha 0 afterwards means that nothing was drawn there.
juce::Image paintOf(QV_Slider& s)
{
    juce::Image image(juce::Image::ARGB, s.getWidth(), s.getHeight(), true);
    juce::Graphics g(image);
    s.paint(g);
    return image;
}

// Compares each channel, alpha included, and allows small differences from blending and rounding
// to 8 bits.
bool near(juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

juce::Colour palette(const juce::Component& c, int id) { return StyleSheet::paletteColour(c, id, juce::Colours::grey); }

// The slider is declared after param because it is built from its address. The maximum sets the
// parameter's full range, which lets a test narrow it later.
struct Painted
{
    Painted(int w, int h, float maximum = 1.0f) : param("Tone", { 0.0f, maximum })
    {
        param.getParam()->setColor(juce::Colour(0xff2080ff), true);
        slider.setSize(w, h);
    }

    juce::SharedResourcePointer<MySharedData> shared;
    MidiParam param;
    QV_Slider slider { &param };
};

// The knob's square is (4, 4, 92, 92) at 100 x 118: its ring lies between radius 36.8 and 46.
constexpr int knobW = 100, knobH = 118;
// Turns a clock angle, measured clockwise from 12, into a pixel at radius 42, well inside the
// ring. The centre is 4 + 46 = 50 on both axes, and the cosine is subtracted because y grows
// downwards: a quarter turn gives (92, 50).
juce::Point<int> onRing(float clockAngle)
{
    return { 50 + (int) std::lround(42.0f * std::sin(clockAngle)),
             50 - (int) std::lround(42.0f * std::cos(clockAngle)) };
}
const auto twelve = onRing(0.0f), three = onRing(juce::MathConstants<float>::halfPi),
           six = onRing(juce::MathConstants<float>::pi);

// Drives the value object's modulation bounds as the audio thread leaves them after a block.
void modulate(ParameterValueObject& o, float high, float low)
{
    o.clearAudioModBuffer(8);
    // Slot 0 holds the upper bound and slot 1 the lower one; a trail entry later gives them back
    // the other way round, low as first and high as second.
    o.getAudioModBuffer()[0] = high;
    o.getAudioModBuffer()[1] = low;
    o.rescaleAudioModArray(8);
}
} // namespace

TEST(QV_SliderPaint, ASmallKnobDrawsOnlyItsOverlays)
{
    Painted f(25, 25);
    const auto plain = paintOf(f.slider);
    for (auto [x, y] : { std::pair { 12, 12 }, { 2, 20 } })
        EXPECT_EQ(plain.getPixelAt(x, y).getAlpha(), 0);

    f.shared->linkMode = true;
    const auto linked = paintOf(f.slider);
    f.shared->linkMode = false;
    EXPECT_TRUE(near(linked.getPixelAt(12, 12), juce::Colours::white.withAlpha(0.125f)));
}

TEST(QV_SliderPaint, TheValueArcRunsFromHalfPastSevenClockwise)
{
    Painted f(knobW, knobH);
    const auto arcAt = [&](float v) {
        f.param.updateValue(v, false, 0.0);
        const auto image = paintOf(f.slider);
        // The arc grows brighter with the value, so the expected colour has to be worked out for
        // each v; at 0.6 the brightness is 0.74.
        const auto arc = f.slider.getMainColour().withBrightness(0.65f * v + 0.35f);
        return std::array<bool, 3> { near(image.getPixelAt(twelve.x, twelve.y), arc),
                                     near(image.getPixelAt(three.x, three.y), arc),
                                     near(image.getPixelAt(six.x, six.y), arc) };
    };
    // The arc covers 270 degrees from 7:30, so 0.6 ends 27 degrees past 12 and 0.9 ends 108
    // degrees past it, beyond 3 o'clock. At 1 it stops at 4:30, so 6 o'clock stays empty.
    EXPECT_EQ(arcAt(0.6f), (std::array<bool, 3> { true, false, false }));
    EXPECT_EQ(arcAt(0.9f), (std::array<bool, 3> { true, true, false }));
    EXPECT_EQ(arcAt(1.0f), (std::array<bool, 3> { true, true, false }));
}

TEST(QV_SliderPaint, TheBodysPointerFollowsTheValue)
{
    Painted f(knobW, knobH);
    const auto pointerAngle = [&](float v) {
        f.param.updateValue(v, false, 0.0);
        // The image is not used; painting brings the knob's layers up to date for the new value
        // before one is read.
        paintOf(f.slider);
        const auto& body = f.slider.getKnobLayer(1).tinted;
        int bestX = 0, bestY = 0;
        float best = -1.0f;
        // Takes the brightest nearly opaque pixel as the pointer's position. The alpha limit keeps
        // faint edge pixels out of the search.
        for (int y = 0; y < body.getHeight(); ++y)
            for (int x = 0; x < body.getWidth(); ++x)
                if (const auto c = body.getPixelAt(x, y); c.getAlpha() > 200 && c.getBrightness() > best)
                {
                    best = c.getBrightness();
                    bestX = x;
                    bestY = y;
                }
        const auto centre = (float) body.getWidth() / 2.0f;
        return std::atan2((float) bestX - centre, centre - (float) bestY); // clockwise from 12 o'clock
    };
    const auto pi = juce::MathConstants<float>::pi;
    // The tolerance of 0.25 radians is about 14 degrees, because the brightest pixel may lie
    // anywhere across the pointer's width.
    EXPECT_NEAR(pointerAngle(0.0f), -0.75f * pi, 0.25f); // 7:30
    EXPECT_NEAR(pointerAngle(1.0f), 0.75f * pi, 0.25f);  // 4:30
    EXPECT_NEAR(pointerAngle(0.5f), 0.0f, 0.25f);
}

TEST(QV_SliderPaint, ANarrowedRangeTintsItsSpanYellow)
{
    // Gives 0 for any grey and rises with red and green over blue, so the tint can be measured on
    // top of the arc's own colour.
    const auto yellowness = [](juce::Colour c) { return c.getRed() + c.getGreen() - 2 * c.getBlue(); };
    Painted full(knobW, knobH, 10.0f), narrowed(knobW, knobH, 10.0f);
    full.param.updateValue(0.4f, false, 0.0);
    narrowed.param.setRange(4.0f, 6.0f);
    // Narrowing the range to 4 to 6 lifts the value to 4, which is 0.4 of the full 10. The other
    // knob was set to the same 0.4, so the arcs match and only the tint can differ.
    ASSERT_FLOAT_EQ(narrowed.param.getValue(), 0.4f);

    const auto a = paintOf(full.slider), b = paintOf(narrowed.slider);
    // The span from 0.4 to 0.6 lies around 12 o'clock, which is 0.5 of the travel. The 3 o'clock
    // point is at about 0.83 and must stay identical.
    EXPECT_GT(yellowness(b.getPixelAt(twelve.x, twelve.y)), yellowness(a.getPixelAt(twelve.x, twelve.y)) + 40);
    EXPECT_EQ(b.getPixelAt(three.x, three.y), a.getPixelAt(three.x, three.y));
}

TEST(QV_SliderPaint, BarsFillToTheValueInEitherDirection)
{
    Painted horizontal(200, 20), vertical(20, 200);
    for (auto* f : { &horizontal, &vertical })
    {
        f->param.updateValue(0.5f, false, 0.0);
        const auto image = paintOf(f->slider);
        const auto fill = f->slider.getMidColour().withMultipliedBrightness(0.7f);
        const auto empty = palette(f->slider, StyleSheet::deepBackgroundColorId);
        const bool isHorizontal = f == &horizontal;
        // A horizontal bar fills from the left and a vertical one from the bottom, so at 0.5 the
        // filled sample is at x = 50 or at y = 150.
        const auto filled = isHorizontal ? image.getPixelAt(50, 10) : image.getPixelAt(10, 150);
        const auto unfilled = isHorizontal ? image.getPixelAt(150, 10) : image.getPixelAt(10, 50);
        EXPECT_TRUE(near(filled, fill)) << filled.toString() << " " << fill.toString();
        EXPECT_TRUE(near(unfilled, empty)) << unfilled.toString();
    }
}

TEST(QV_SliderPaint, ADestroyedParameterLeavesThePlaceholder)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto param = std::make_unique<MidiParam>("Gone", juce::NormalisableRange<float>(0.0f, 1.0f));
    QV_Slider slider(param.get());
    slider.setSize(60, 60);
    param.reset();
    const auto image = paintOf(slider);
    const auto expected = palette(slider, StyleSheet::deepBackgroundColorId).withAlpha(0.75f);
    EXPECT_TRUE(near(image.getPixelAt(30, 30), expected));
    EXPECT_TRUE(near(image.getPixelAt(0, 0), expected));
}

TEST(QV_SliderPaint, LinkModeShowsWhatCanBeLinked)
{
    Painted f(knobW, knobH);
    f.shared->linkMode = true;
    // The corner pixel lies outside the knob's square, so it shows the overlay alone.
    EXPECT_TRUE(near(paintOf(f.slider).getPixelAt(1, 1), juce::Colours::white.withAlpha(0.125f)));

    // An audio-rate source can only reach values that take audio-rate modulation.
    AudioMod::Ptr audio(new AudioMod());
    f.shared->setFocusedMod(audio.get());
    EXPECT_TRUE(near(paintOf(f.slider).getPixelAt(1, 1), juce::Colours::black.withAlpha(0.5f)));
    f.param.getParam()->audioRateFlag = true;
    EXPECT_TRUE(near(paintOf(f.slider).getPixelAt(1, 1), juce::Colours::white.withAlpha(0.125f)));

    // Cleared while audio is still alive, so the shared data does not keep a pointer to a
    // destroyed source.
    f.shared->setFocusedMod(nullptr);
    f.shared->linkMode = false;
}

TEST(QV_SliderTrail, ModulationLeavesAFadingTrailOfItsLastSpans)
{
    Painted f(knobW, knobH);
    auto& o = *f.param.getParam();
    o.audioRateFlag = true;
    o.prepareAudioModBuffer();

    // Each tick records one span, and the upper bound rises from 0.001 to 0.1 so that every entry
    // can be recognised. No trail exists while modulation is running.
    for (int tick = 0; tick < 100; ++tick)
    {
        modulate(o, 0.001f * (float) (tick + 1), -0.002f);
        f.slider.timerCallback();
    }
    EXPECT_EQ(f.slider.getModHistoryCount(), 100);
    EXPECT_EQ(f.slider.getModTrailLength(), 0);

    o.resetAudioModulation(8);
    f.slider.timerCallback();
    // When modulation stops, the last 48 of the 100 spans become the trail. They come from ticks
    // 52 to 99, so the oldest upper bound is 53 * 0.001 and the newest 0.1.
    ASSERT_EQ(f.slider.getModTrailLength(), 48);
    EXPECT_EQ(f.slider.getModTrailAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(f.slider.getModTrailEntry(0).second, 0.053f); // oldest first
    EXPECT_FLOAT_EQ(f.slider.getModTrailEntry(47).second, 0.1f);
    EXPECT_FLOAT_EQ(f.slider.getModTrailEntry(0).first, -0.002f);
    paintOf(f.slider); // the trail draws without a history behind it

    // Each tick multiplies the alpha by 0.9. After 65 ticks it is about 0.00106 and the trail is
    // still there; the next one takes it below 0.001 and the trail is gone.
    for (int tick = 1; tick <= 65; ++tick)
        f.slider.timerCallback();
    EXPECT_EQ(f.slider.getModTrailLength(), 48);
    EXPECT_NEAR(f.slider.getModTrailAlpha(), std::pow(0.9f, 65.0f), 1e-5);
    f.slider.timerCallback();
    EXPECT_EQ(f.slider.getModTrailLength(), 0);

    // Modulation that resumes drops a trail at once.
    modulate(o, 0.01f, 0.0f);
    f.slider.timerCallback();
    o.resetAudioModulation(8);
    f.slider.timerCallback();
    // One tick of modulation leaves one entry, so none of the earlier 48 spans carry over into the
    // new trail.
    ASSERT_EQ(f.slider.getModTrailLength(), 1);
    modulate(o, 0.01f, 0.0f);
    f.slider.timerCallback();
    EXPECT_EQ(f.slider.getModTrailLength(), 0);
}

TEST(QV_SliderKnobCache, TheBodyIsRenderedOncePerProcessAndLayersOnlyWhenTheyMove)
{
    // Holding the cache here keeps the same instance, and its counters, for the whole test.
    juce::SharedResourcePointer<SharedKnobCache> cache;
    Painted first(knobW, knobH), second(80, 90);
    paintOf(first.slider);
    paintOf(second.slider);
    ASSERT_TRUE(cache->isBuilt());
    EXPECT_EQ(cache->getBuildCount(), 1);

    // Neither a new size nor a new colour may build the body again; both are applied to the shared
    // original.
    second.slider.setSize(120, 130);
    second.param.getParam()->setColor(juce::Colours::orange, true);
    paintOf(second.slider);
    EXPECT_EQ(cache->getBuildCount(), 1);

    std::array<int, 4> before {};
    for (int i = 0; i < 4; ++i)
        before[(size_t) i] = first.slider.getKnobLayer(i).renderCount;
    first.slider.setTopLeftPosition(30, 40);
    paintOf(first.slider);
    // Moving the knob within its parent renders layer 2 again, once, and leaves the other three
    // alone.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first.slider.getKnobLayer(i).renderCount, before[(size_t) i] + (i == 2 ? 1 : 0)) << i;

    // The turned body and highlight of a value are resampled to a knob size once, for every knob of it.
    Painted third(knobW, knobH);
    for (auto* f : { &first, &third })
        f->param.updateValue(0.37f, false, 0.0);
    // Fills the cache for this size and value, so the count taken next is the baseline. The third
    // knob has the same size and value and must add nothing to it.
    paintOf(first.slider);
    const int resampled = cache->getResampleCount();
    paintOf(third.slider);
    paintOf(first.slider);
    EXPECT_EQ(cache->getResampleCount(), resampled);
}
