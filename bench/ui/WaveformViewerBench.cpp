#include "sampler/player/SamplePlayer.h"
#include "support/Signals.h"
#include "ui/sampler/WaveformViewer.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The sampler's waveform view on a 10-minute clip at 96 kHz: a rebuild of its path at 1100 px (from the
// clip's RMS cache), a paint that finds the path cached, and a frame of five samplers with two views each;
// beside juce::AudioThumbnail drawing the same clip's channels at the same size.
namespace
{
constexpr double rate = 96000.0;
constexpr int viewWidth = 1100, viewHeight = 200;

juce::AudioBuffer<float> sweepOf(double seconds)
{
    juce::AudioBuffer<float> b(2, (int) (rate * seconds));
    Signals::sweep(b, 50.0, 5000.0, rate, 0.5f);
    return b;
}

// One 10-minute clip shared by the benchmarks of a single view: building it is the slow part.
const juce::AudioBuffer<float>& tenMinutes()
{
    static const juce::AudioBuffer<float> clip = sweepOf(600.0);
    return clip;
}

struct LoadedPlayer
{
    explicit LoadedPlayer(const juce::AudioBuffer<float>& audio)
    {
        player.getSharedData().setInternalSampleRate((float) rate);
        player.getClip().setSampleRate((float) rate);
        player.getClip().setBuffer(audio);
    }
    SamplePlayer player;
};

std::unique_ptr<WaveformViewer> viewOf(SamplePlayer& player, int width)
{
    auto view = std::make_unique<WaveformViewer>(&player);
    view->setVisible(true);
    view->setSize(width, viewHeight);
    view->refreshUI();
    return view;
}
} // namespace

static void BM_WaveformViewer_RebuildPath1100(benchmark::State& state)
{
    const RefreshReadiness::ScopedForce ready;
    LoadedPlayer loaded(tenMinutes());
    auto view = viewOf(loaded.player, viewWidth);
    bool wide = true;
    for (auto _ : state)
    {
        // A width that changes by one pixel each time defeats the cache: every layout rebuilds.
        view->setSize(wide ? viewWidth + 1 : viewWidth, viewHeight);
        wide = ! wide;
        benchmark::DoNotOptimize(view->getPath().getBounds());
    }
}
BENCHMARK(BM_WaveformViewer_RebuildPath1100)->Unit(benchmark::kMicrosecond);

static void BM_WaveformViewer_CachedPaint1100(benchmark::State& state)
{
    const RefreshReadiness::ScopedForce ready;
    LoadedPlayer loaded(tenMinutes());
    auto view = viewOf(loaded.player, viewWidth);
    juce::Image screen(juce::Image::ARGB, viewWidth, viewHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g(screen);
        view->paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_WaveformViewer_CachedPaint1100)->Unit(benchmark::kMicrosecond);

// A frame of the main screen's busiest case: five samplers, each shown by two views of 550 px. A cached
// paint costs the same whatever the clip's length, so each holds a minute (the memory of five long clips
// would measure nothing more).
static void BM_WaveformViewer_FiveSamplersTwoViewsFrame(benchmark::State& state)
{
    const RefreshReadiness::ScopedForce ready;
    std::vector<std::unique_ptr<LoadedPlayer>> players;
    std::vector<std::unique_ptr<WaveformViewer>> views;
    const auto minute = sweepOf(60.0);
    for (int i = 0; i < 5; ++i)
    {
        players.push_back(std::make_unique<LoadedPlayer>(minute));
        for (int v = 0; v < 2; ++v)
            views.push_back(viewOf(players.back()->player, viewWidth / 2));
    }
    juce::Image screen(juce::Image::ARGB, viewWidth / 2, viewHeight, true);
    for (auto _ : state)
        for (auto& view : views)
        {
            juce::Graphics g(screen);
            view->paintEntireComponent(g, true);
        }
}
BENCHMARK(BM_WaveformViewer_FiveSamplersTwoViewsFrame)->Unit(benchmark::kMicrosecond);

static void BM_JuceAudioThumbnail_DrawChannels1100(benchmark::State& state)
{
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache(1);
    juce::AudioThumbnail thumbnail(512, formats, cache);
    const auto& clip = tenMinutes();
    thumbnail.reset(2, rate, clip.getNumSamples());
    thumbnail.addBlock(0, clip, 0, clip.getNumSamples());
    juce::Image screen(juce::Image::ARGB, viewWidth, viewHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g(screen);
        g.setColour(juce::Colours::white);
        thumbnail.drawChannels(g, { 0, 0, viewWidth, viewHeight }, 0.0, thumbnail.getTotalLength(), 1.0f);
    }
}
BENCHMARK(BM_JuceAudioThumbnail_DrawChannels1100)->Unit(benchmark::kMicrosecond);
