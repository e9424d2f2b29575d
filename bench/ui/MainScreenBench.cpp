#include "BenchShutdown.h"
#include "support/FivePlayingSamplers.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/editor/AP_Editor.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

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

// Made for the first repetition and freed after the last (or before JUCE shuts down, when a filter runs
// only one of the two): the processor takes far longer to make than a repaint takes.
std::unique_ptr<OpenEditor>& kept()
{
    static std::unique_ptr<OpenEditor> held;
    static const bool freedAtShutdown = (BenchShutdown::atShutdown([] { held.reset(); }), true);
    juce::ignoreUnused(freedAtShutdown);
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

namespace
{
// CPU seconds the calling thread has used.
double threadCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

// The message thread's share of one core over 20 s with the whole editor in a window on the display (so a
// display is needed): with nothing loaded and nothing playing, and with five samplers playing through the
// deck, their blocks run on a thread of their own at the pace of real time. What a user pays while the
// editor stays open; the first 3 s, while the views settle, are not counted.
static void BM_MainScreen_MessageThreadShareOver20s(benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError("needs a display");
        return;
    }
    const bool playing = state.range(0) != 0;
    TemporaryMakerFolders folders;
    Head head;
    VantorelProcessor processor;
    if (playing && ! FivePlayingSamplers::start(processor, head, rate, blockSize))
    {
        state.SkipWithError("the samplers did not start");
        return;
    }

    std::atomic<bool> running { playing };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const auto block = std::chrono::duration<double>((double) blockSize / rate);
        auto due = std::chrono::steady_clock::now();
        while (running.load())
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(block);
            std::this_thread::sleep_until(due);
        }
    });

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setTopLeftPosition(40, 40);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3000);

    for (auto _ : state)
    {
        const auto cpu = threadCpuSeconds();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (juce::Time::getMillisecondCounterHiRes() - start < 20000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        state.counters["message thread %"] = 100.0 * (threadCpuSeconds() - cpu) / wall;
    }

    running = false;
    audio.join();
    editor->removeFromDesktop();
    editor.reset();
    FivePlayingSamplers::finish(processor);
}
BENCHMARK(BM_MainScreen_MessageThreadShareOver20s)
    ->ArgName("fivePlaying")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
