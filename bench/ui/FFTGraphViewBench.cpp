#include "effects/analysis/FFTProcessor.h"
#include "ui/analysis/FFTGraphView.h"

#include <benchmark/benchmark.h>

#include <random>

// One render pass of a 1200 x 400 spectrum view (a mel spectrum read of S, the curve, the trail and the
// copy into the back image) beside the bare real-only transform of S in FFTProcessorBench, and the message
// thread's share, paintOn.
namespace
{
struct RunningAnalyser
{
    explicit RunningAnalyser(int size)
    {
        fft.setLoadDefaultPreset(false);
        fft.getSharedData().setInternalSampleRate(48000.0f);
        fft.prepareToPlay(48000.0, block);
        fft.setResolution(size, true);
        view.setSize(1200, 400);
    }

    // A quarter frame of noise: what the view waits for before a pass.
    void feedQuarterFrame()
    {
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (int done = 0; done < fft.fftSize.load() / 4; done += block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, uniform(random));
            fft.processBlock(buffer, midi);
        }
    }

    static constexpr int block = 512;
    FFTProcessor fft;
    FFTGraphView view { &fft };
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
    std::mt19937 random { 5 };
};

void BM_FFTGraphViewRenderPass(benchmark::State& state)
{
    RunningAnalyser analyser((int) state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        analyser.feedQuarterFrame();
        state.ResumeTiming();
        benchmark::DoNotOptimize(analyser.view.renderPass());
    }
}

void BM_FFTGraphViewPaintOn(benchmark::State& state)
{
    RunningAnalyser analyser(8192);
    for (int i = 0; i < 10; ++i)
    {
        analyser.feedQuarterFrame();
        analyser.view.renderPass();
    }
    juce::Image canvas(juce::Image::ARGB, 1200, 400, true, juce::SoftwareImageType());
    juce::Graphics g(canvas);
    for (auto _ : state)
        analyser.view.paintOn(g);
}
} // namespace

BENCHMARK(BM_FFTGraphViewRenderPass)->Arg(8192)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTGraphViewPaintOn)->Unit(benchmark::kMicrosecond);
