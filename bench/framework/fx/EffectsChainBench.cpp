// A master-sized effects chain of four slots holding unity-gain (pass-through) instances, one stereo block per
// iteration, beside a plain copy of the same block: the ratio is what the chain's dry copy, slot copies,
// per-slot fades and wet/dry ramps cost.
#include "framework/fx/EffectsHost.h"

#include "support/Signals.h"
#include "framework/fx/FxTestInstances.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_EffectsChain_FourPassThroughSlots(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    EffectsHost chain;
    for (int i = 0; i < 4; ++i)
        chain.getPluginRef(i)->getEffect()->setPlugin(new GainInstance(1.0f));
    chain.prepareToPlay(48000.0, blockSize);

    const auto input = Signals::stereoNoise(blockSize, 7, -0.5f, 0.5f);
    juce::AudioBuffer<float> block(input);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        chain.applyEffects(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_PlainBufferCopy(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    const auto input = Signals::stereoNoise(blockSize, 7, -0.5f, 0.5f);
    juce::AudioBuffer<float> block(input);
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_EffectsChain_FourPassThroughSlots)->Arg(512);
BENCHMARK(BM_PlainBufferCopy)->Arg(512);
