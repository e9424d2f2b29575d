// The deck's block at the master's internal rate (88200 Hz for a 44100 Hz host): the speed model (motor,
// ramp, 25 Hz control filter, history, auto-sync, slice window) and the volume curve (crossfader gain law
// with its ramp, times the output volume). buildVolumeCurve runs beside a juce::SmoothedValue gain ramp of
// the same length, the nearest equivalent in JUCE.
#include "turntable/deck/TurntableManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double internalRate = 88200.0;

struct PreparedDeck
{
    explicit PreparedDeck(int blockSize)
    {
        shared->setInternalSampleRate(static_cast<float>(internalRate));
        shared->setInternalBlockSize(blockSize);
        manager.createTurntables(1);
        deck = manager.getTurntable(0);
        manager.prepareToPlay(internalRate, blockSize);
    }

    juce::SharedResourcePointer<MySharedData> shared;
    TurntableManager manager;
    Turntable* deck = nullptr;
};

// A moving crossfader, so that the law and the gain ramp both work.
std::vector<float> crossfaderSweep(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = 0.55f + 0.4f * static_cast<float>(i) / static_cast<float>(n);
    return x;
}

void BM_Turntable_SpeedModelAndVolumeCurve(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    PreparedDeck d(blockSize);
    const auto sweep = crossfaderSweep(blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    int count = 0;
    for (auto _ : state)
    {
        // Scratching now and then keeps the ramp and the filter moving.
        if (++count % 32 == 0)
            d.deck->param(Turntable::ffParam).setParamValue(count % 64 == 0 ? 1.0f : 0.0f);
        d.deck->buildVolumeCurve(sweep.data(), blockSize);
        d.deck->calculateCurrentFreq(blockSize, midi);
        d.deck->processBlock_audio(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_Turntable_BuildVolumeCurve(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    PreparedDeck d(blockSize);
    const auto sweep = crossfaderSweep(blockSize);
    for (auto _ : state)
    {
        d.deck->buildVolumeCurve(sweep.data(), blockSize);
        benchmark::DoNotOptimize(d.deck->getGainCurve().getRawDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_JuceSmoothedValueGainRamp(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    gain.reset(internalRate, 0.005);
    std::vector<float> out(static_cast<size_t>(blockSize));
    int count = 0;
    for (auto _ : state)
    {
        gain.setTargetValue(++count % 2 == 0 ? 1.0f : 0.25f);
        for (auto& v : out)
            v = gain.getNextValue();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_Turntable_SpeedModelAndVolumeCurve)->Arg(64)->Arg(512)->Arg(2048);
BENCHMARK(BM_Turntable_BuildVolumeCurve)->Arg(64)->Arg(512)->Arg(2048);
BENCHMARK(BM_JuceSmoothedValueGainRamp)->Arg(64)->Arg(512)->Arg(2048);
