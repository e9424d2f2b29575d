/*
 * Times repeated paints into an off-screen ARGB image, one control to a benchmark. Building and
 * sizing the control stay outside the timed loop, which covers a new Graphics, the paint and, for
 * the two buttons, a state flip before it. The image is not cleared between passes, so each paint
 * goes over the last. The waveform benchmark uses no image and times renderWaveformPaths alone.
 */
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_IconComboBox.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/WaveformComboBox.h"

#include <benchmark/benchmark.h>

// The paint of a parameter button and of an icon selector beside JUCE's TextButton and ComboBox under
// LookAndFeel_V4 at the same size, and the five-wave icon render of the waveform selector at 200 pixels.
static void BM_QV_Button_Paint(benchmark::State& state)
{
    // Declared first and so destroyed last: the shared object outlives the parameter and the
    // button.
    juce::SharedResourcePointer<MySharedData> shared;
    MidiParam p("Power", { 0.0f, 1.0f });
    p.getParam()->setColor(juce::Colours::orange, true);
    QV_Button button(nullptr);
    button.setMidiParam(&p);
    button.setSize(90, 36);
    juce::Image frame(juce::Image::ARGB, 90, 36, true);
    int n = 0;
    for (auto _ : state)
    {
        // The low bit of n gives 0, 1, 0, 1, so successive paints alternate between the two ends
        // of the range.
        p.updateValue((float) (n++ & 1), false, 0.0);
        juce::Graphics g(frame);
        button.paint(g);
    }
}
BENCHMARK(BM_QV_Button_Paint)->Unit(benchmark::kMicrosecond);

static void BM_JuceTextButton_Paint(benchmark::State& state)
{
    juce::LookAndFeel_V4 lookAndFeel;
    juce::TextButton button("Power");
    button.setLookAndFeel(&lookAndFeel);
    button.setClickingTogglesState(true);
    button.setSize(90, 36);
    juce::Image frame(juce::Image::ARGB, 90, 36, true);
    int n = 0;
    for (auto _ : state)
    {
        button.setToggleState((n++ & 1) != 0, juce::dontSendNotification);
        juce::Graphics g(frame);
        button.paintEntireComponent(g, false);
    }
    button.setLookAndFeel(nullptr);
}
BENCHMARK(BM_JuceTextButton_Paint)->Unit(benchmark::kMicrosecond);

static void BM_QV_IconComboBox_Paint(benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    QV_IconComboBox box("shapes");
    juce::DrawablePath empty;
    // The cast gives null when the default look-and-feel is not a StyleSheet; the item then gets
    // an empty path.
    box.addIconItem(sheet != nullptr ? sheet->lowPassIcon : empty, -1, "Low Pass");
    box.setSize(130, 28);
    juce::Image frame(juce::Image::ARGB, 130, 28, true);
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        box.paint(g);
    }
}
BENCHMARK(BM_QV_IconComboBox_Paint)->Unit(benchmark::kMicrosecond);

static void BM_JuceComboBox_Paint(benchmark::State& state)
{
    juce::LookAndFeel_V4 lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    box.addItem("Low Pass", 1);
    // JUCE keeps id 0 for no selection, hence id 1; selecting the item gives the box a text to
    // draw.
    box.setSelectedId(1, juce::dontSendNotification);
    box.setSize(130, 28);
    juce::Image frame(juce::Image::ARGB, 130, 28, true);
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        // The text sits in a child label, which paint alone would leave out.
        box.paintEntireComponent(g, false);
    }
    box.setLookAndFeel(nullptr);
}
BENCHMARK(BM_JuceComboBox_Paint)->Unit(benchmark::kMicrosecond);

static void BM_WaveformIcons_Render200(benchmark::State& state)
{
    WaveGenerator generator;
    generator.setVolume(1.0f);
    WaveformComboBox::WavePaths paths;
    for (auto _ : state)
        renderWaveformPaths(&generator, 200, 100, paths);
}
BENCHMARK(BM_WaveformIcons_Render200)->Unit(benchmark::kMicrosecond);
