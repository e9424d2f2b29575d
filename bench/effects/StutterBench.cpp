// The stutter's block at 96 kHz in blocks of 1024, stereo noise, looping its default grain with level
// matching on; its worst kind of block, the one in which a pass ends and "Grain Move" cuts the next grain
// (timed in the thread's own CPU time, so that preemption on the shared machine stays out of it); and
// juce::dsp::Gain with a 50 ms ramp on the same noise for scale.
#include "effects/stutter/StutterProcessor.h"

#include "BenchClock.h"
#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr EffectBench::Setting at96k { 96000.0, 1024 };

struct StutterRun
{
    StutterProcessor effect;
    juce::AudioBuffer<float> input = EffectBench::noise(at96k.block, 3), buffer { 2, at96k.block };
    juce::MidiBuffer midi;

    StutterRun()
    {
        EffectBench::prepareAlone(effect, at96k);
        effect.dynamicsEnabled = true;
    }

    void block()
    {
        buffer.makeCopyOf(input, true);
        effect.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
};

void BM_Stutter(benchmark::State& state)
{
    StutterRun run;
    for (int warm = 0; warm < 200; ++warm)
        run.block();
    for (auto _ : state)
        run.block();
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_Stutter);

// Only the blocks in which the grain is cut again are timed.
void BM_StutterMoveRebuildBlock(benchmark::State& state)
{
    StutterRun run;
    run.effect.getMidiParam(StutterProcessor::grainMoveIndex)->setParamValue(1.0f);
    for (int warm = 0; warm < 200; ++warm)
        run.block();
    for (auto _ : state)
    {
        for (;;)
        {
            const int before = run.effect.getRebuildCount();
            const double start = BenchClock::threadCpuSeconds();
            run.block();
            const double seconds = BenchClock::threadCpuSeconds() - start;
            if (run.effect.getRebuildCount() != before)
            {
                state.SetIterationTime(seconds);
                break;
            }
        }
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_StutterMoveRebuildBlock)->UseManualTime();

void BM_JuceDspGainRamp(benchmark::State& state) { EffectBench::timeJuceGainRamp(state, at96k, 0.05, 1.0f, 0.5f); }
BENCHMARK(BM_JuceDspGainRamp);
} // namespace
