#pragma once

// The two settings the effect benchmarks run at, their counters and their input.
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace EffectBench
{
struct Setting
{
    double rate;
    int block;
};

// Argument 0 of a benchmark picks the setting: 48 kHz in blocks of 512, or 96 kHz in blocks of 1024.
inline Setting settingOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Setting { 48000.0, 512 } : Setting { 96000.0, 1024 };
}

// Nanoseconds per sample and the percentage of real time one block takes (Google Benchmark prints both
// inverted rates with an "s" after the figure).
inline void addCounters(benchmark::State& state, const Setting& s)
{
    using C = benchmark::Counter;
    state.counters["ns_per_sample"] = C(1.0e-9 * s.block, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["pct_real_time"] = C((double) s.block / s.rate / 100.0, C::kIsIterationInvariantRate | C::kInvert);
}

// Stereo noise in -0.25 .. 0.25, the same for a seed.
inline juce::AudioBuffer<float> noise(int n, juce::int64 seed)
{
    juce::AudioBuffer<float> b(2, n);
    juce::Random random(seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample(c, i, 0.5f * random.nextFloat() - 0.25f);
    return b;
}
} // namespace EffectBench
