/*
 * Each benchmark installs the style sheet as the default look-and-feel, builds a plugin with a
 * frame or editor around a plain content component, then times painting into an offscreen image.
 * The overlay case calls the frame's two paint methods directly. The repaint cases change colours,
 * send the change through the component tree and paint the whole tree, all inside the timed loop.
 */
#include "framework/plugin/TestPlugin.h"
#include "ui/editor/AP_Editor.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <benchmark/benchmark.h>

// What the editor frame costs a paint: the overlay over a 1108 x 600 frame at pixel scales 1 and 2, with the
// light image cached (every paint) and drawn anew (a move or resize); and a whole editor repaint after the
// palette is rebuilt, beside the same editor under JUCE's V4 look-and-feel after a colour-scheme change.
// A frame of the display is 16 ms.
namespace
{
// The frame adds 8 pixels of width and 29 of height to this size, giving the 1108 x 600 that the
// overlay benchmark checks. The fill colour is looked up at paint time, so it follows the
// look-and-feel in force.
struct Content : juce::Component
{
    Content() { setSize(1100, 571); }
    void paint(juce::Graphics& g) override { g.fillAll(findColour(juce::ResizableWindow::backgroundColourId)); }
};

// Calling the two methods directly leaves the child content out of the time. The transform must be
// set first so that both draw at the image's pixel scale: at 2, the frame fills 2216 x 1200
// pixels.
void paintOverlay(AP_Layout& frame, juce::Image& image, float scale)
{
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    frame.paint(g);
    frame.paintOverChildren(g);
}
} // namespace

static void BM_EditorFrame_Overlay(benchmark::State& state)
{
    StyleSheet::installAsDefault();
    const float scale = static_cast<float>(state.range(0));
    const bool redraw = state.range(1) != 0;
    TestPlugin plugin;
    AP_Layout frame(new Content(), &plugin);
    if (frame.getWidth() != 1108 || frame.getHeight() != 600)
        state.SkipWithError("the frame is not 1108 x 600");
    juce::Image image(juce::Image::ARGB, static_cast<int>(1108 * scale), static_cast<int>(600 * scale), true);
    for (auto _ : state)
    {
        if (redraw)
            frame.markOverlayDirty();
        paintOverlay(frame, image, scale);
    }
    state.counters["light renders"] = static_cast<double>(frame.getOverlayRenders());
}
BENCHMARK(BM_EditorFrame_Overlay)
    ->ArgNames({ "scale", "redraw" })
    ->Args({ 1, 0 })
    ->Args({ 2, 0 })
    ->Args({ 1, 1 })
    ->Args({ 2, 1 })
    ->Unit(benchmark::kMillisecond);

static void BM_EditorFrame_RepaintAfterBuildColors(benchmark::State& state)
{
    StyleSheet::installAsDefault();
    // The reference cast throws if the default look-and-feel is not a StyleSheet, so the install
    // has to come first.
    auto& sheet = dynamic_cast<StyleSheet&>(juce::LookAndFeel::getDefaultLookAndFeel());
    const RefreshReadiness::ScopedForce ready;
    TestPlugin plugin;
    AP_Editor editor(new Content(), &plugin);
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    float hue = 0.0f;
    for (auto _ : state)
    {
        // Every pass gets a different base colour; the hue wraps below 1, for example 0.988 +
        // 0.013 becomes 0.001.
        hue = std::fmod(hue + 0.013f, 1.0f);
        sheet.buildColors(juce::Colour::fromHSV(hue, 0.5f, 0.2f, 1.0f));
        editor.sendLookAndFeelChange();
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_EditorFrame_RepaintAfterBuildColors)->Unit(benchmark::kMillisecond);

static void BM_EditorFrame_RepaintAfterV4SchemeChange(benchmark::State& state)
{
    StyleSheet::installAsDefault();
    const RefreshReadiness::ScopedForce ready;
    TestPlugin plugin;
    AP_Editor editor(new Content(), &plugin);
    juce::LookAndFeel_V4 v4;
    editor.setLookAndFeel(&v4);
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    bool dark = false;
    for (auto _ : state)
    {
        // Alternating schemes means each pass really changes colours: dark first, then midnight.
        dark = ! dark;
        v4.setColourScheme(dark ? juce::LookAndFeel_V4::getDarkColourScheme()
                                : juce::LookAndFeel_V4::getMidnightColourScheme());
        editor.sendLookAndFeelChange();
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    }
    // v4 is declared after the editor and so is destroyed before it; the editor must let go of it
    // here.
    editor.setLookAndFeel(nullptr);
}
BENCHMARK(BM_EditorFrame_RepaintAfterV4SchemeChange)->Unit(benchmark::kMillisecond);
