#pragma once

// The two settings the effect benchmarks run at, their counters, their input and their block loop.
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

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
// Times one block of the same noise at a time through a prepared effect, after 20 blocks that settle it.
template <typename Effect>
void timeBlocks(benchmark::State& state, Effect& effect, const Setting& s)
{
    const auto input = noise(s.block, 3);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::MidiBuffer midi;
    for (int warm = 0; warm < 20; ++warm)
    {
        buffer.makeCopyOf(input, true);
        effect.processBlock(buffer, midi);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        effect.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}

// A built-in effect prepared on its own at the setting's rate, without its default preset.
template <typename Effect>
void prepareAlone(Effect& effect, const Setting& s)
{
    effect.setLoadDefaultPreset(false);
    auto& shared = effect.getSharedData();
    shared.setDeviceSampleRate(s.rate);
    shared.setInternalSampleRate((float) s.rate);
    effect.setRateAndBufferSizeDetails(s.rate, s.block);
    effect.prepareToPlay(s.rate, s.block);
}

// A built-in effect on its own at the setting's rate, timed block by block.
template <typename Effect>
void runBlocks(benchmark::State& state, Effect& effect, const Setting& s)
{
    prepareAlone(effect, s);
    timeBlocks(state, effect, s);
}

// The scale the level-setting effects are read against: juce::dsp::Gain on the same noise, given a new
// target (high and low in turn) every block and ramping to it over rampSeconds.
inline void timeJuceGainRamp(benchmark::State& state, const Setting& s, double rampSeconds, float high, float low)
{
    juce::dsp::Gain<float> gain;
    gain.prepare({ s.rate, (juce::uint32) s.block, 2 });
    gain.setRampDurationSeconds(rampSeconds);
    const auto input = noise(s.block, 3);
    juce::AudioBuffer<float> buffer(2, s.block);
    bool up = false;
    for (auto _ : state)
    {
        gain.setGainLinear((up = ! up) ? high : low);
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        gain.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
} // namespace EffectBench
