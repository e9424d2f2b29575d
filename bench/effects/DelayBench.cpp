// The two-tap delay's block, stereo, at 48 kHz in blocks of 512 and at 96 kHz in blocks of 1024: at its
// defaults (both band-pass tap filters on), with the filters still or swept by their LFOs as in a slot,
// beside two juce::dsp::DelayLine taps, each with a juce::dsp::StateVariableTPTFilter band-pass and the same
// feedback, still or with its cutoff set on every sample; and the worst block, the one after a gap of more
// than half a second, which empties both 10 s lines.
#include "effects/delay/DelayProcessor.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
struct PreparedDelay
{
    DelayProcessor effect;
    double nowMs = 0.0;

    PreparedDelay(const EffectBench::Setting& s, bool swept)
    {
        effect.setRunModulation(swept);
        effect.setClock([this] { return nowMs; });
        EffectBench::prepareAlone(effect, s);
    }
};

void BM_Delay(benchmark::State& state)
{
    const auto s = EffectBench::settingOf(state);
    const bool swept = state.range(1) != 0;
    const bool afterGap = state.range(2) != 0;
    PreparedDelay d(s, swept);
    const auto input = EffectBench::noise(s.block, 3);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::MidiBuffer midi;
    const auto step = 1000.0 * s.block / s.rate;
    for (int warm = 0; warm < 50; ++warm)
    {
        d.nowMs += step;
        buffer.makeCopyOf(input, true);
        d.effect.processBlock(buffer, midi);
    }
    for (auto _ : state)
    {
        // A pause of 600 ms before every block: each one clears both lines first.
        d.nowMs += afterGap ? 600.0 : step;
        buffer.makeCopyOf(input, true);
        d.effect.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, s);
}
BENCHMARK(BM_Delay)->ArgNames({ "rate96k", "swept", "afterGap" })->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1 } });

// Two taps of 0.5 and 0.25 measures at 120 bpm, fed back at 0.5 % before a band-pass at 3 and 18 kHz.
void BM_JuceTwoTapDelay(benchmark::State& state)
{
    const auto s = EffectBench::settingOf(state);
    const bool swept = state.range(1) != 0;
    const int maxDelay = (int) (10.0 * s.rate);
    struct Tap
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line;
        juce::dsp::StateVariableTPTFilter<float> filter;
        float delay = 0.0f, gain = 0.0f;
    };
    Tap taps[2];
    const float delays[] = { (float) s.rate, (float) (0.5 * s.rate) };
    const float hz[] = { 3000.0f, 18000.0f };
    for (int t = 0; t < 2; ++t)
    {
        taps[t].line.setMaximumDelayInSamples(maxDelay);
        taps[t].line.prepare({ s.rate, (juce::uint32) s.block, 2 });
        taps[t].delay = delays[t];
        taps[t].gain = 0.316f * 0.708f;
        taps[t].filter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
        taps[t].filter.setCutoffFrequency(juce::jmin(hz[t], (float) (0.45 * s.rate)));
        taps[t].filter.prepare({ s.rate, (juce::uint32) s.block, 2 });
    }
    const auto input = EffectBench::noise(s.block, 3);
    juce::AudioBuffer<float> buffer(2, s.block);
    double phase = 0.0;
    const double step = juce::MathConstants<double>::twoPi * 0.5 / s.rate;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        for (int i = 0; i < s.block; ++i)
        {
            if (swept)
            {
                const auto octaves = (float) std::sin(phase);
                phase += step;
                for (int t = 0; t < 2; ++t)
                    taps[t].filter.setCutoffFrequency(juce::jmin(hz[t] * std::exp2(octaves), (float) (0.45 * s.rate)));
            }
            for (int c = 0; c < 2; ++c)
            {
                auto* x = buffer.getWritePointer(c);
                float out = x[i];
                for (auto& tap : taps)
                {
                    const float echo = tap.line.popSample(c, tap.delay);
                    tap.line.pushSample(c, x[i] + 0.005f * echo);
                    out += tap.gain * tap.filter.processSample(c, echo);
                }
                x[i] = out;
            }
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, s);
}
BENCHMARK(BM_JuceTwoTapDelay)->ArgNames({ "rate96k", "perSampleCutoff" })->ArgsProduct({ { 0, 1 }, { 0, 1 } });
} // namespace
