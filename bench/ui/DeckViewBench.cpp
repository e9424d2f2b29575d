#include "support/AllocationCounter.h"
#include "support/FivePlayingSamplers.h"
#include "support/NullGraphicsContext.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/turntable/TT_DiscUI.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The deck view of the main screen (1100 x 185, six measures) and the platter while five samplers play
// through the deck: a whole frame, one frame per repetition so that the median and the 95th percentile are
// those of single frames, with the allocations each frame makes (the view's own paint, its children's and
// JUCE's renderer's) and those of the view's own paint alone (painted through a context that draws nothing,
// so only what the view itself makes is counted); the deck's overview alone; beside juce::AudioThumbnail
// drawing a channel of the same window at the same size.
namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int viewWidth = 1100, viewHeight = 185;
constexpr int framesPerRun = 200;

struct PlayingDeck
{
    PlayingDeck()
    {
        head.bpm = 120.0;
        head.timeInSamples = 30000;
        playing = FivePlayingSamplers::start(processor, head, rate, blockSize);
        deck = processor.getDeck();
        if (deck != nullptr)
            deck->getSharedPlayHead().updateFromDAW(&head);
    }
    ~PlayingDeck() { FivePlayingSamplers::finish(processor); }

    struct Head : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::int64 timeInSamples = 0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(bpm);
            info.setTimeSignature(TimeSignature { 4, 4 });
            info.setTimeInSamples(timeInSamples);
            info.setPpqPosition((double) timeInSamples / rate * bpm / 60.0);
            info.setIsPlaying(true);
            return info;
        }
    };

    Head head;
    VantorelProcessor processor;
    Turntable* deck = nullptr;
    bool playing = false;
};

double p95(const std::vector<double>& v)
{
    auto sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0.0 : sorted[(size_t) (0.95 * (double) (sorted.size() - 1))];
}

// A view of the playing deck with its images already made: the repetitions draw its later frames, the host
// moving on between them.
template <typename View, int width, int height>
struct Frames
{
    Frames() : view(d.deck)
    {
        view.setSize(width, height);
        draw();
    }
    bool isReady() const { return d.playing; }
    // The host a display frame further on, so that each frame shows something new.
    void advance()
    {
        d.head.timeInSamples += (juce::int64)(rate / 40.0);
        if (d.deck != nullptr)
            d.deck->getSharedPlayHead().updateFromDAW(&d.head);
    }
    void draw()
    {
        juce::Graphics g(screen);
        view.paintEntireComponent(g, true);
    }
    // The view's own paint, without its children, into a context that draws nothing.
    void paintOwn(juce::Graphics& g) { view.paint(g); }

    PlayingDeck d;
    View view;
    juce::Image screen { juce::Image::ARGB, width, height, true };
};

// Made for the first repetition of a benchmark and freed after its last (keep --benchmark_repetitions at
// framesPerRun): a processor with five clips takes far longer to make than a frame takes to draw.
template <typename Made>
struct Kept
{
    static Made& get()
    {
        if (held == nullptr)
            held = std::make_unique<Made>();
        return *held;
    }
    static void used()
    {
        if (++uses >= framesPerRun)
        {
            held.reset();
            uses = 0;
        }
    }
    static inline std::unique_ptr<Made> held;
    static inline int uses = 0;
};

template <typename Made, typename = void>
constexpr bool hasOwnPaintImpl = false;
template <typename Made>
constexpr bool
    hasOwnPaintImpl<Made, std::void_t<decltype(std::declval<Made&>().paintOwn(std::declval<juce::Graphics&>()))>> =
        true;
template <typename Made>
constexpr bool hasOwnPaint = hasOwnPaintImpl<Made>;

// One frame per repetition, with the allocations it makes.
template <typename Made>
void frame(benchmark::State& state)
{
    const RefreshReadiness::ScopedForce ready;
    auto& f = Kept<Made>::get();
    if (! f.isReady())
        state.SkipWithError("the samplers did not start");
    std::size_t allocations = 0, own = 0;
    for (auto _ : state)
    {
        if (! f.isReady())
            break;
        state.PauseTiming();
        f.advance();
        state.ResumeTiming();
        {
            AllocationCounter::Scope counted;
            f.draw();
            allocations += counted.count();
        }
        if constexpr (hasOwnPaint<Made>)
        {
            state.PauseTiming();
            {
                // Made outside the count: the context's own font is not the view's allocation.
                NullGraphicsContext context(f.view.getLocalBounds());
                juce::Graphics g(context);
                AllocationCounter::Scope counted;
                f.paintOwn(g);
                own += counted.count();
            }
            state.ResumeTiming();
        }
    }
    state.counters["allocs/frame"] = benchmark::Counter((double) allocations, benchmark::Counter::kAvgIterations);
    if constexpr (hasOwnPaint<Made>)
        state.counters["own allocs/frame"] = benchmark::Counter((double) own, benchmark::Counter::kAvgIterations);
    Kept<Made>::used();
}

using DeckViewFrames = Frames<TT_LinearWaveDisplay, viewWidth, viewHeight>;
using Platter125Frames = Frames<TT_DiscUI, 125, 125>;
using Platter300Frames = Frames<TT_DiscUI, 300, 300>;
} // namespace

static void BM_DeckView_Frame1100FiveSamplers(benchmark::State& state) { frame<DeckViewFrames>(state); }
BENCHMARK(BM_DeckView_Frame1100FiveSamplers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(framesPerRun)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);

static void BM_DeckView_UpdateArray1100FiveSamplers(benchmark::State& state)
{
    PlayingDeck d;
    if (! d.playing)
    {
        state.SkipWithError("the samplers did not start");
        return;
    }
    for (auto _ : state)
        d.deck->updateArray(viewWidth, TT_LinearWaveDisplay::defaultZoom);
}
BENCHMARK(BM_DeckView_UpdateArray1100FiveSamplers)->Unit(benchmark::kMicrosecond);

static void BM_Platter_Frame125FiveSamplers(benchmark::State& state) { frame<Platter125Frames>(state); }
static void BM_Platter_Frame300FiveSamplers(benchmark::State& state) { frame<Platter300Frames>(state); }
BENCHMARK(BM_Platter_Frame125FiveSamplers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(framesPerRun)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Platter_Frame300FiveSamplers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(framesPerRun)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);

namespace
{
// The same six measures (4/4 at 120 bpm) of the five clips mixed, drawn by JUCE's thumbnail.
struct ThumbnailFrames
{
    ThumbnailFrames()
    {
        const int window = (int) (6.0 * 4.0 * 0.5 * rate);
        juce::AudioBuffer<float> mix(1, window);
        mix.clear();
        for (int i = 0; i < FivePlayingSamplers::count; ++i)
        {
            const auto clip = FivePlayingSamplers::beats(rate, (double) window / rate, 0.5f * std::pow(0.5f, (float) i),
                                                         2700 * i);
            mix.addFrom(0, 0, clip, 0, 0, window);
        }
        thumbnail.reset(1, rate, window);
        thumbnail.addBlock(0, mix, 0, window);
        draw();
    }
    void draw()
    {
        juce::Graphics g(screen);
        g.setColour(juce::Colours::white);
        thumbnail.drawChannel(g, { 0, 0, viewWidth, viewHeight }, 0.0, thumbnail.getTotalLength(), 0, 1.0f);
    }

    bool isReady() const { return true; }
    // The same window each frame.
    void advance() {}

    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache { 1 };
    juce::AudioThumbnail thumbnail { 512, formats, cache };
    juce::Image screen { juce::Image::ARGB, viewWidth, viewHeight, true };
};
} // namespace

static void BM_JuceAudioThumbnail_DrawChannel1100(benchmark::State& state) { frame<ThumbnailFrames>(state); }
BENCHMARK(BM_JuceAudioThumbnail_DrawChannel1100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(framesPerRun)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);
