// The modulation stage of the master at its internal rate (88200 Hz for a 44100 Hz host) in blocks of
// 1024 samples: eight sine sources (an LFO stand-in) with sixteen links, advanced, accumulated and rendered
// into their parameters; beside a plain per-sample gain loop and juce::dsp::Gain over the same length.
#include "framework/plugin/TestPlugin.h"
#include "modulation/sources/TestModKinds.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr int blockSize = 1024;
constexpr int numSources = 8;
constexpr int numLinks = 16;

void BM_ModulationStage_8Lfos16Links(benchmark::State& state)
{
    const ScopedModCreator sine(AutoMod::LFO, [] { return static_cast<AutoMod*>(new SineTestMod()); });
    TestPlugin master(numLinks);
    master.setAsMasterProcessor(true);
    master.removeMod(0);
    for (int s = 0; s < numSources; ++s)
    {
        auto source = s == 0 ? (master.setMod(0, AutoMod::LFO), master.getMod(0)) : master.addMod(AutoMod::LFO);
        source->addLink(master.getMidiParam(2 * s), 0.5f);
        source->addLink(master.getMidiParam(2 * s + 1), 0.25f);
    }

    juce::AudioBuffer<float> block(2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        master.buildMods(block, midi);
        master.processAudioMods(block);
        master.renderMods();
        benchmark::DoNotOptimize(master.getMidiParam(0)->getParamValue());
    }
    state.SetItemsProcessed(state.iterations() * blockSize); // per-sample cost
}

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> block(1, blockSize);
    juce::Random random(1);
    for (int i = 0; i < blockSize; ++i)
        block.setSample(0, i, random.nextFloat() - 0.5f);
    return block;
}

void BM_PlainGainLoop(benchmark::State& state)
{
    auto block = noiseBlock();
    float* data = block.getWritePointer(0);
    float gain = 0.999f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            data[i] *= gain;
        gain = 2.0f - gain; // keeps the level bounded across iterations
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_JuceDspGain(benchmark::State& state)
{
    auto block = noiseBlock();
    juce::dsp::Gain<float> gain;
    gain.prepare({ 88200.0, static_cast<juce::uint32>(blockSize), 1 });
    gain.setRampDurationSeconds(0.005);
    bool up = false;
    for (auto _ : state)
    {
        gain.setGainLinear(up ? 1.001f : 0.999f);
        up = ! up;
        juce::dsp::AudioBlock<float> audio(block);
        gain.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_ModulationStage_8Lfos16Links);
BENCHMARK(BM_PlainGainLoop);
BENCHMARK(BM_JuceDspGain);
