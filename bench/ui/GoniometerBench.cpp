#include "ui/goniometer/Goniometer.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One goniometer frame at 300 x 300, as its canvas draws it: 2048 queued sample pairs of a stereo sine pair
// plotted, the trace stroked, the previous frame echoed under it, and the frame shown with the edge fade.
static void BM_GoniometerFrame(benchmark::State& state)
{
    constexpr int samples = 2048;
    const RefreshReadiness::ScopedForce ready;
    LockFreeQueue::Ptr left(new LockFreeQueue()), right(new LockFreeQueue());
    left->setTotalSize(samples + 1);
    right->setTotalSize(samples + 1);
    std::vector<float> l(samples), r(samples);
    for (int i = 0; i < samples; ++i)
    {
        l[(size_t) i] = 0.7f * std::sin(0.031f * (float) i);
        r[(size_t) i] = 0.6f * std::sin(0.029f * (float) i + 0.5f);
    }
    Goniometer scope(left, right);
    scope.setSize(300, 300);
    juce::Image screen(juce::Image::ARGB, 300, 300, true);
    for (auto _ : state)
    {
        left->writeTo(l.data(), samples);
        right->writeTo(r.data(), samples);
        juce::Graphics g(screen);
        scope.getCanvas().paintEntireComponent(g, true);
    }
    if (scope.getTrace().getLastSampleCount() != samples)
        state.SkipWithError("the frames did not draw the queued samples");
}
BENCHMARK(BM_GoniometerFrame)->Unit(benchmark::kMicrosecond);
