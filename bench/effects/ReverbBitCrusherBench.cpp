// The reverb's block at 96 kHz in blocks of 1024, stereo, beside juce::dsp::Reverb on the same noise (the
// engine alone, without the filter and the pre-delay), and the bit crusher's block with Spread at 100 %
// (mid/side only) and at 150 % (through the widener).
#include "effects/distortion/BitCrusherProcessor.h"
#include "effects/reverb/ReverbProcessor.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr EffectBench::Setting at96k { 96000.0, 1024 };

void BM_Reverb(benchmark::State& state)
{
    ReverbProcessor effect;
    effect.getMidiParam(ReverbProcessor::mixIndex)->setParamValue(100.0f);
    EffectBench::runBlocks(state, effect, at96k);
}
BENCHMARK(BM_Reverb);

void BM_JuceDspReverb(benchmark::State& state)
{
    juce::dsp::Reverb reverb;
    juce::dsp::Reverb::Parameters p;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    reverb.setParameters(p);
    reverb.prepare({ at96k.rate, (juce::uint32) at96k.block, 2 });
    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        reverb.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_JuceDspReverb);

void BM_BitCrusher(benchmark::State& state)
{
    BitCrusherProcessor effect;
    effect.getMidiParam(BitCrusherProcessor::bitsIndex)->setParamValue(8.0f);
    effect.getMidiParam(BitCrusherProcessor::rateReduxIndex)->setParamValue(2.0f);
    effect.getMidiParam(BitCrusherProcessor::noiseIndex)->setParamValue(-30.0f);
    effect.getMidiParam(BitCrusherProcessor::spreadIndex)->setParamValue((float) state.range(0));
    EffectBench::runBlocks(state, effect, at96k);
}
BENCHMARK(BM_BitCrusher)->ArgNames({ "spread" })->Arg(100)->Arg(150);
} // namespace
