// The master's whole processBlock at a host rate and block with nothing loaded in it: no deck content, no
// player, no effect (its default preset is posted to a message loop that never runs here), so this is the
// fixed cost of the master's pipeline (oversampling, nodes, limiters, meters) and not of a playing set.
// Beside it a bare juce::dsp::Oversampling x2 up and down of the same block (the polyphase IIR at maximum
// quality that the master uses): the ratio shows what the empty pipeline adds to its oversampling.
#include "framework/plugin/InternalPlugin.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
void BM_MasterProcessBlock_NothingLoaded(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    const auto blockSize = static_cast<int>(state.range(1));
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);

    const auto input = Signals::stereoNoise(blockSize, 7, -0.5f, 0.5f);
    juce::AudioBuffer<float> block(input);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        processor->processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize); // host samples per channel
    processor->releaseResources();
}

void BM_JuceOversamplingX2UpDown(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(1));
    juce::dsp::Oversampling<float> oversampler(2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    oversampler.initProcessing(static_cast<size_t>(blockSize));

    const auto input = Signals::stereoNoise(blockSize, 7, -0.5f, 0.5f);
    juce::AudioBuffer<float> block(input);
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> audio(block);
        auto up = oversampler.processSamplesUp(audio);
        benchmark::DoNotOptimize(up.getChannelPointer(0));
        oversampler.processSamplesDown(audio);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_MasterProcessBlock_NothingLoaded)->Args({ 44100, 512 })->Args({ 48000, 64 });
BENCHMARK(BM_JuceOversamplingX2UpDown)->Args({ 44100, 512 })->Args({ 48000, 64 });
