// SimpleLimiter against juce::dsp::Limiter on the same stereo block at the master's internal rate
// (88200 Hz for a 44100 Hz host), both limiting noise that peaks 6 dB over the threshold.
#include "framework/nodes/SimpleLimiter.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double internalRate = 88200.0;

void BM_SimpleLimiter_Process(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    // Uniform noise up to 2.0 against a threshold of 0 dB (1.0): 20 * log10(2) is about 6 dB over.
    // The seed is the same in both benchmarks, so both limit identical samples.
    const auto input = Signals::stereoNoise(blockSize, 1, -2.0f, 2.0f);
    juce::AudioBuffer<float> block(input);
    SimpleLimiter limiter;
    limiter.setThreshold(0.0f);
    // The times are worked out in samples: 88200 / 1000 = 88.2 for a 1 ms attack, and 8820 for a
    // 100 ms release.
    limiter.setAttack(static_cast<float>(internalRate / 1000.0));
    limiter.setRelease(static_cast<float>(internalRate * 100.0 / 1000.0));

    for (auto _ : state)
    {
        // Limiting is done in place, so without a fresh copy the next pass would get already
        // limited noise and have less to do.
        block.makeCopyOf(input, true);
        limiter.process(block);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize); // samples per channel: per-sample cost
}

void BM_JuceDspLimiter(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    const auto input = Signals::stereoNoise(blockSize, 1, -2.0f, 2.0f);
    juce::AudioBuffer<float> block(input);
    juce::dsp::Limiter<float> limiter;
    limiter.prepare({ internalRate, static_cast<juce::uint32>(blockSize), 2 });
    limiter.setThreshold(0.0f);
    // This one takes milliseconds and converts them with the rate given to prepare; 100 matches
    // the 8820 samples above.
    limiter.setRelease(100.0f);

    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> audio(block);
        limiter.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_SimpleLimiter_Process)->Arg(1024)->Arg(128);
BENCHMARK(BM_JuceDspLimiter)->Arg(1024)->Arg(128);
