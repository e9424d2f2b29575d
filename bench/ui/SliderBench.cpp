/*
 * Knobs, the knob cache and the edge fade are each timed by painting or building offscreen. Both
 * knob benchmarks take their values from the same function of frame and knob number, so they do
 * matching work. The two graph benchmarks draw the same picture, one through the filter and one as
 * a plain image copy, so their difference is the price of the fade.
 */
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/EdgeFadeFilter.h"
#include "ui/toolkit/QV_Slider.h"

#include <benchmark/benchmark.h>

// One frame of 30 animating knobs (each value moves, so each knob recolours a new body frame and turns its
// highlight) beside 30 juce::Slider rotaries under LookAndFeel_V4 painting the same values; the knob
// cache's one-time build; and one edge-faded 500 x 300 frame beside the same frame unfaded.
namespace
{
constexpr int numKnobs = 30;
constexpr int knobSize = 60;

// Stays within 0 to 1, the range of both kinds of knob. Knob 0 starts at 0.5 and reaches about
// 0.74 at frame 10; the 0.3 phase step keeps neighbouring knobs apart.
float animated(int frame, int knob) { return 0.5f + 0.5f * std::sin(0.05f * (float) frame + 0.3f * (float) knob); }
} // namespace

static void BM_QV_Slider_ThirtyAnimatedKnobs(benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    // Declared before the sliders so that it is destroyed after them, since each slider is given a
    // pointer to its parameter.
    juce::OwnedArray<MidiParam> params;
    juce::OwnedArray<QV_Slider> sliders;
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* p = params.add(new MidiParam("Knob " + juce::String(i), { 0.0f, 1.0f }));
        // Spreads the hues evenly, so knob 15 gets 0.5 and no two knobs share a colour.
        p->getParam()->setColor(juce::Colour::fromHSV((float) i / numKnobs, 0.7f, 0.8f, 1.0f), true);
        sliders.add(new QV_Slider(p))->setSize(knobSize, knobSize + 18);
    }
    juce::Image frame(juce::Image::ARGB, knobSize, knobSize + 18, true);
    int n = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < numKnobs; ++i)
        {
            params[i]->updateValue(animated(n, i), false, 0.0);
            // All knobs paint over one another in a single knob-sized image; only the drawing is
            // of interest, not the layout.
            juce::Graphics g(frame);
            sliders[i]->paint(g);
        }
        ++n;
    }
}
BENCHMARK(BM_QV_Slider_ThirtyAnimatedKnobs)->Unit(benchmark::kMicrosecond);

static void BM_JuceSlider_ThirtyRotaries(benchmark::State& state)
{
    juce::LookAndFeel_V4 lookAndFeel;
    juce::OwnedArray<juce::Slider> sliders;
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* s = sliders.add(new juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
        s->setLookAndFeel(&lookAndFeel);
        s->setRange(0.0, 1.0);
        s->setSize(knobSize, knobSize + 18);
    }
    juce::Image frame(juce::Image::ARGB, knobSize, knobSize + 18, true);
    int n = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < numKnobs; ++i)
        {
            sliders[i]->setValue(animated(n, i), juce::dontSendNotification);
            juce::Graphics g(frame);
            sliders[i]->paint(g);
        }
        ++n;
    }
    // Detaches every slider from the look-and-feel on this stack frame before both are destroyed.
    for (auto* s : sliders)
        s->setLookAndFeel(nullptr);
}
BENCHMARK(BM_JuceSlider_ThirtyRotaries)->Unit(benchmark::kMicrosecond);

static void BM_SharedKnobCache_Build(benchmark::State& state)
{
    // A stand-alone knob body: a grey disc inset by 6 pixels with a white mark near the top. The
    // inner scope ends the drawing context before the image is handed to the cache.
    juce::Image body(juce::Image::ARGB, SharedKnobCache::frameSize, SharedKnobCache::frameSize, true);
    {
        juce::Graphics g(body);
        g.setColour(juce::Colours::grey);
        g.fillEllipse(body.getBounds().toFloat().reduced(6.0f));
        g.setColour(juce::Colours::white);
        g.drawLine(40.0f, 8.0f, 40.0f, 24.0f, 4.0f);
    }
    for (auto _ : state)
    {
        // A new cache on each pass makes every build start from nothing; its construction and
        // destruction are timed too.
        SharedKnobCache cache;
        cache.build(body, juce::Image(), QV_Slider::arcStart, QV_Slider::arcSweep);
        benchmark::DoNotOptimize(cache.getFrame(64));
    }
}
BENCHMARK(BM_SharedKnobCache_Build)->Unit(benchmark::kMillisecond);

namespace
{
// Draws a sine curve with a point every 4 pixels, the last at x = 496. It swings 100 pixels around
// y = 150, so it stays between 50 and 250 and fits the 300 pixel height.
juce::Image graphFrame()
{
    juce::Image image(juce::Image::ARGB, 500, 300, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff203040));
    g.setColour(juce::Colours::aqua);
    juce::Path p;
    p.startNewSubPath(0.0f, 150.0f);
    for (int x = 0; x < 500; x += 4)
        p.lineTo((float) x, 150.0f + 100.0f * std::sin((float) x * 0.03f));
    g.strokePath(p, juce::PathStrokeType(2.0f));
    return image;
}
} // namespace

static void BM_EdgeFadeFilter_Frame500x300(benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    // One filter serves all passes, so its construction is not timed. The picture is also drawn
    // once, before the loop.
    EdgeFadeFilter filter;
    auto picture = graphFrame();
    juce::Image target(juce::Image::ARGB, 500, 300, true);
    for (auto _ : state)
    {
        juce::Graphics g(target);
        filter.applyEffect(picture, g, 1.0f, 1.0f);
    }
}
BENCHMARK(BM_EdgeFadeFilter_Frame500x300)->Unit(benchmark::kMicrosecond);

static void BM_Unfaded_Frame500x300(benchmark::State& state)
{
    auto picture = graphFrame();
    juce::Image target(juce::Image::ARGB, 500, 300, true);
    for (auto _ : state)
    {
        juce::Graphics g(target);
        g.drawImageAt(picture, 0, 0);
    }
}
BENCHMARK(BM_Unfaded_Frame500x300)->Unit(benchmark::kMicrosecond);
