// The distortion effects at 96 kHz in blocks of 1024, stereo: one Chebyshev shaper beside JUCE's four-times
// polyphase IIR oversampler around juce::dsp::WaveShaper, the overdrive with one and with four harmonics, and
// the filtered distortion beside 31 juce::dsp::IIR peak biquads and std::tanh.
#include "effects/distortion/ChebyshevWaveShaper.h"
#include "effects/distortion/OverdriveProcessor.h"
#include "effects/distortion/ZindoraProcessor.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace
{
constexpr EffectBench::Setting at96k { 96000.0, 1024 };

void BM_ChebyshevShaper(benchmark::State& state)
{
    ChebyshevWaveShaper shaper;
    shaper.prepareToPlay((int) at96k.rate, at96k.block);
    shaper.setOrder(3);
    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        shaper.processBlock(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_ChebyshevShaper);

void BM_JuceOversampledWaveShaper(benchmark::State& state)
{
    juce::dsp::Oversampling<float> oversampler(2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    oversampler.initProcessing((size_t) at96k.block);
    juce::dsp::WaveShaper<float, float (*)(float)> shaper { [](float x) { return x * (4.0f * x * x - 3.0f); } };
    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        auto up = oversampler.processSamplesUp(block);
        shaper.process(juce::dsp::ProcessContextReplacing<float>(up));
        oversampler.processSamplesDown(block);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_JuceOversampledWaveShaper);

void BM_Overdrive(benchmark::State& state)
{
    OverdriveProcessor effect;
    effect.getEnabledParam().setParamValue(1.0f);
    effect.getMidiParam(OverdriveProcessor::fattenIndex)->setParamValue(25.0f);
    for (int h = 0; h < (int) state.range(0); ++h)
        effect.getMidiParam(OverdriveProcessor::distBIndex + h)->setParamValue(50.0f);
    EffectBench::runBlocks(state, effect, at96k);
}
BENCHMARK(BM_Overdrive)->ArgNames({ "harmonics" })->Arg(0)->Arg(1)->Arg(4);

void BM_Zindora(benchmark::State& state)
{
    ZindoraProcessor effect;
    effect.getMidiParam(ZindoraProcessor::limitIndex)->setParamValue(1.0f);
    EffectBench::runBlocks(state, effect, at96k);
}
BENCHMARK(BM_Zindora);

void BM_JucePeakBiquadsAndTanh(benchmark::State& state)
{
    constexpr int bands = 31;
    std::array<std::array<juce::dsp::IIR::Filter<float>, bands>, 2> filters;
    for (int k = 0; k < bands; ++k)
    {
        const double hz = 20.0 * std::pow(1000.0, (k + 0.5) / bands);
        auto coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter(at96k.rate, hz, 0.7f, 1.2f);
        for (auto& channel : filters)
        {
            channel[(size_t) k].coefficients = coefficients;
            channel[(size_t) k].reset();
        }
    }
    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        for (int c = 0; c < 2; ++c)
        {
            float* x = buffer.getWritePointer(c);
            for (auto& f : filters[(size_t) c])
                for (int i = 0; i < at96k.block; ++i)
                    x[i] = f.processSample(x[i]);
            for (int i = 0; i < at96k.block; ++i)
                x[i] = std::tanh(x[i]);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_JucePeakBiquadsAndTanh);
} // namespace
