#include "ui/goniometer/GoniometerTrace.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One goniometer frame at 300 x 300: 2048 queued sample pairs of a stereo sine pair plotted, the trace
// stroked and the previous frame echoed under it.
static void BM_GoniometerFrame(benchmark::State& state)
{
    constexpr int samples = 2048;
    LockFreeQueue::Ptr left(new LockFreeQueue()), right(new LockFreeQueue());
    left->setTotalSize(samples + 1);
    right->setTotalSize(samples + 1);
    std::vector<float> l(samples), r(samples);
    for (int i = 0; i < samples; ++i)
    {
        l[(size_t) i] = 0.7f * std::sin(0.031f * (float) i);
        r[(size_t) i] = 0.6f * std::sin(0.029f * (float) i + 0.5f);
    }
    GoniometerTrace trace(left, right);
    juce::Image images[2] { { juce::Image::ARGB, 300, 300, true }, { juce::Image::ARGB, 300, 300, true } };
    int shown = 0;
    for (auto _ : state)
    {
        left->writeTo(l.data(), samples);
        right->writeTo(r.data(), samples);
        benchmark::DoNotOptimize(trace.drawFrame(images[1 - shown], images[shown], false, juce::Colour(0xff3060c0)));
        shown = 1 - shown;
    }
}
BENCHMARK(BM_GoniometerFrame)->Unit(benchmark::kMicrosecond);
