// The 31-band graphic equaliser at 48 and 96 kHz in stereo blocks of 512, with every band sounding and with
// 28 of them at -100 dB (skipped), beside the same crossover bank built of juce::dsp::IIR::Filter sections:
// one low-pass and one high-pass per band and channel (60 per channel), each band copied, filtered and
// added. Counters: nanoseconds per sample (of the stereo pair) and the percentage of real time.
#include "EffectBenchSettings.h"

#include "effects/eq/GraphicEQProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace
{
constexpr int bands = 31;

EffectBench::Setting settingOf(const benchmark::State& state)
{
    return { state.range(0) == 0 ? 48000.0 : 96000.0, 512 };
}

void BM_GraphicEQ(benchmark::State& state)
{
    const auto s = settingOf(state);
    const int silent = (int) state.range(1);
    GraphicEQProcessor eq(bands);
    eq.setLoadDefaultPreset(false);
    // The silent bands are the highest ones; the three that sound keep their filters running.
    for (int k = bands - silent; k < bands; ++k)
        eq.setGain(k, -100.0f);
    eq.prepareToPlay(s.rate, s.block);
    const auto input = EffectBench::noise(s.block, 11);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        eq.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, s);
}
BENCHMARK(BM_GraphicEQ)->ArgNames({ "rate96k", "silentBands" })->ArgsProduct({ { 0, 1 }, { 0, 28 } });

void BM_JuceIirCrossoverBank(benchmark::State& state)
{
    const auto s = settingOf(state);
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    std::vector<juce::dsp::IIR::Filter<float>> lowPass((size_t) (2 * bands)), highPass((size_t) (2 * bands));
    for (int k = 0; k < bands; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const auto i = (size_t) (2 * k + c);
            // The outermost bands have one filter each, like the equaliser's; the spare pair stays a wire.
            if (k + 1 < bands)
                lowPass[i].coefficients = Coefficients::makeLowPass(
                    s.rate, GraphicEQProcessor::crossoverFrequency(k + 1, bands), 0.70710677f);
            if (k > 0)
                highPass[i].coefficients = Coefficients::makeHighPass(
                    s.rate, GraphicEQProcessor::crossoverFrequency(k, bands), 0.70710677f);
            lowPass[i].prepare({ s.rate, (juce::uint32) s.block, 1 });
            highPass[i].prepare({ s.rate, (juce::uint32) s.block, 1 });
        }
    const auto input = EffectBench::noise(s.block, 11);
    juce::AudioBuffer<float> buffer(2, s.block), band(2, s.block), sum(2, s.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        sum.clear();
        for (int k = 0; k < bands; ++k)
            for (int c = 0; c < 2; ++c)
            {
                const auto i = (size_t) (2 * k + c);
                band.copyFrom(c, 0, buffer, c, 0, s.block);
                float* x = band.getWritePointer(c);
                juce::dsp::AudioBlock<float> block(&x, 1, (size_t) s.block);
                const juce::dsp::ProcessContextReplacing<float> context(block);
                lowPass[i].process(context);
                highPass[i].process(context);
                sum.addFrom(c, 0, band, c, 0, s.block);
            }
        buffer.makeCopyOf(sum, true);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, s);
}
BENCHMARK(BM_JuceIirCrossoverBank)->ArgNames({ "rate96k" })->Arg(0)->Arg(1);
} // namespace
