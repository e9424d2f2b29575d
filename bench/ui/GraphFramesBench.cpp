#include "framework/params/MidiParam.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/WaveGeneratorGraph.h"
#include "ui/toolkit/XY_Graph.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Whole frames of the animated graphs as their canvas paints them (frame drawing, indicators, sheen and,
// where switched on, the edge fade): a 500 x 300 XY graph with a stroked curve and its two indicator dots,
// edge-faded and not; and a 500 x 300 wave graph, in snapshot and in live mode, beside
// juce::AudioVisualiserComponent painting the same number of new samples at the same size.
namespace
{
constexpr int frameWidth = 500, frameHeight = 300;

// A graph whose frame is a curve across its image, as a filter's response would be.
struct CurveGraph : XY_Graph
{
    CurveGraph() : XY_Graph(nullptr, -1, -1) {}
    void refreshGraph() override
    {
        auto& image = getDrawingImage();
        image.clear(image.getBounds(), juce::Colour(0xff203040));
        juce::Path curve;
        curve.startNewSubPath(0.0f, 150.0f);
        for (int x = 0; x < image.getWidth(); x += 4)
            curve.lineTo((float) x, 150.0f + 100.0f * std::sin(0.03f * (float) (x + frame)));
        juce::Graphics g(image);
        g.setColour(juce::Colours::aqua);
        g.strokePath(curve, juce::PathStrokeType(2.0f));
        ++frame;
    }
    int frame = 0;
};

void paintFrames(benchmark::State& state, juce::Component& canvas)
{
    juce::Image screen(juce::Image::ARGB, frameWidth, frameHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g(screen);
        canvas.paintEntireComponent(g, true);
    }
}
} // namespace

static void BM_XY_GraphCanvas_Frame500x300(benchmark::State& state)
{
    const RefreshReadiness::ScopedForce ready;
    MidiParam x { "x", { 0.0f, 1.0f } }, y { "y", { 0.0f, 1.0f } };
    x.setValue(0.3f);
    y.setValue(0.6f);
    CurveGraph graph;
    graph.linkXY(&x, &y);
    graph.setSize(frameWidth, frameHeight);
    graph.getCanvas().setEdgeFadeEnabled(state.range(0) != 0);
    paintFrames(state, graph.getCanvas());
}
BENCHMARK(BM_XY_GraphCanvas_Frame500x300)->ArgName("edgeFade")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Live mode: each frame brings one frame width of new generator output through the queue.
static void BM_WaveGeneratorGraph_Frame500x300(benchmark::State& state)
{
    const RefreshReadiness::ScopedForce ready;
    const bool live = state.range(0) != 0;
    auto generator = std::make_shared<WaveGenerator>();
    WaveGeneratorGraph graph(generator);
    graph.setSize(frameWidth, frameHeight);
    LockFreeQueue::Ptr queue(new LockFreeQueue());
    queue->setTotalSize(frameWidth + 1);
    std::vector<float> wave(frameWidth);
    for (int i = 0; i < frameWidth; ++i)
        wave[(size_t) i] = std::sin(0.05f * (float) i);
    if (live)
        graph.setLiveQueue(queue);

    juce::Image screen(juce::Image::ARGB, frameWidth, frameHeight, true);
    for (auto _ : state)
    {
        if (live)
            queue->writeTo(wave.data(), frameWidth);
        juce::Graphics g(screen);
        graph.getCanvas().paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_WaveGeneratorGraph_Frame500x300)->ArgName("live")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_JuceAudioVisualiser_Frame500x300(benchmark::State& state)
{
    juce::AudioVisualiserComponent visualiser(1);
    visualiser.setBufferSize(frameWidth);
    visualiser.setSamplesPerBlock(1);
    visualiser.setSize(frameWidth, frameHeight);
    std::vector<float> wave(frameWidth);
    for (int i = 0; i < frameWidth; ++i)
        wave[(size_t) i] = std::sin(0.05f * (float) i);
    const float* channels[] = { wave.data() };

    juce::Image screen(juce::Image::ARGB, frameWidth, frameHeight, true);
    for (auto _ : state)
    {
        visualiser.pushBuffer(channels, 1, frameWidth);
        juce::Graphics g(screen);
        visualiser.paint(g);
    }
}
BENCHMARK(BM_JuceAudioVisualiser_Frame500x300)->Unit(benchmark::kMicrosecond);
