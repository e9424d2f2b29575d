#include "support/FivePlayingSamplers.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/editor/AP_Editor.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The main processor's whole editor (the 1108 wide frame around the main screen) while five samplers play
// through the deck: one full repaint per repetition, after the palette was rebuilt from a new colour (a
// colour-shifter drag) and, beside it, with the palette as it was. The median and the 95th percentile are
// those of single repaints; a display frame is 16 ms.
namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int repaintsPerRun = 100;

struct Head : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature { 4, 4 });
        info.setTimeInSamples(30000);
        info.setPpqPosition(30000.0 / rate * 2.0);
        info.setIsPlaying(true);
        return info;
    }
};

struct OpenEditor
{
    OpenEditor()
    {
        playing = FivePlayingSamplers::start(processor, head, rate, blockSize);
        editor.reset(processor.createEditor());
        image = juce::Image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        repaint();
    }
    ~OpenEditor()
    {
        editor.reset();
        FivePlayingSamplers::finish(processor);
    }
    void repaint()
    {
        juce::Graphics g(image);
        editor->paintEntireComponent(g, false);
    }
    void shiftPalette()
    {
        hue = std::fmod(hue + 0.01f, 1.0f);
        if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
            sheet->buildColors(juce::Colours::seagreen.withBrightness(0.12f).withRotatedHue(hue));
        editor->sendLookAndFeelChange();
    }

    TemporaryMakerFolders folders;
    Head head;
    VantorelProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Image image;
    float hue = 0.0f;
    bool playing = false;
};

double p95(const std::vector<double>& v)
{
    auto sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0.0 : sorted[(size_t) (0.95 * (double) (sorted.size() - 1))];
}

// Made for the first repetition and freed after the last: the processor takes far longer to make than a
// repaint takes.
std::unique_ptr<OpenEditor>& kept()
{
    static std::unique_ptr<OpenEditor> held;
    return held;
}

void repaints(benchmark::State& state, bool shifted)
{
    static int uses = 0;
    const RefreshReadiness::ScopedForce ready;
    if (kept() == nullptr)
        kept() = std::make_unique<OpenEditor>();
    auto& e = *kept();
    if (! e.playing)
        state.SkipWithError("the samplers did not start");
    for (auto _ : state)
    {
        if (shifted)
            e.shiftPalette();
        e.repaint();
    }
    if (++uses >= 2 * repaintsPerRun)
    {
        kept().reset();
        uses = 0;
    }
}
} // namespace

static void BM_MainScreen_RepaintAfterPaletteChange(benchmark::State& state) { repaints(state, true); }
static void BM_MainScreen_Repaint(benchmark::State& state) { repaints(state, false); }
BENCHMARK(BM_MainScreen_RepaintAfterPaletteChange)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(repaintsPerRun)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MainScreen_Repaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(repaintsPerRun)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);
