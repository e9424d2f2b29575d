// The vibrato, the chorus and the flanger at 48 kHz in blocks of 512 and at 96 kHz in blocks of 1024, beside
// juce::dsp::Chorus and juce::dsp::DelayLine with third-order Lagrange reads driven by an LFO (with feedback
// for the flanger's comparison). Each iteration starts from the same noise block. Counters: nanoseconds per
// sample and the percentage of real time one block takes.
#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/FlangerProcessor.h"
#include "effects/modulation/VibratoProcessor.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
using EffectBench::addCounters;
using EffectBench::Setting;
using EffectBench::settingOf;

juce::AudioBuffer<float> noise(int n) { return EffectBench::noise(n, 11); }

template <typename Effect>
void runEffect(benchmark::State& state)
{
    const auto s = settingOf(state);
    Effect effect;
    effect.setLoadDefaultPreset(false);
    effect.prepareToPlay(s.rate, s.block);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        effect.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}

void BM_Vibrato(benchmark::State& state) { runEffect<VibratoProcessor>(state); }
void BM_Chorus(benchmark::State& state) { runEffect<ChorusProcessor>(state); }
void BM_Flanger(benchmark::State& state) { runEffect<FlangerProcessor>(state); }
BENCHMARK(BM_Vibrato)->ArgName("rate96k")->Arg(0)->Arg(1);
BENCHMARK(BM_Chorus)->ArgName("rate96k")->Arg(0)->Arg(1);
BENCHMARK(BM_Flanger)->ArgName("rate96k")->Arg(0)->Arg(1);

void BM_JuceChorus(benchmark::State& state)
{
    const auto s = settingOf(state);
    juce::dsp::Chorus<float> chorus;
    chorus.prepare({ s.rate, (juce::uint32) s.block, 2 });
    chorus.setRate(2.0f);
    chorus.setDepth(0.5f);
    chorus.setCentreDelay(25.0f);
    chorus.setMix(0.5f);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        chorus.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_JuceChorus)->ArgName("rate96k")->Arg(0)->Arg(1);

// A sine LFO moving a Lagrange-read delay line sample by sample; with feedback, a flanger's loop.
void BM_JuceLagrangeDelay(benchmark::State& state)
{
    const auto s = settingOf(state);
    const bool feedback = state.range(1) != 0;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line((int) (2.0 * s.rate));
    line.prepare({ s.rate, (juce::uint32) s.block, 2 });
    const auto centre = (float) (s.rate * (feedback ? 0.004 : 0.025));
    const auto swing = 0.5f * centre;
    const auto step = (float) (juce::MathConstants<double>::twoPi * 0.5 / s.rate);
    float phase = 0.0f;
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        for (int i = 0; i < s.block; ++i)
        {
            line.setDelay(centre + swing * std::sin(phase));
            phase += step;
            if (phase > juce::MathConstants<float>::twoPi)
                phase -= juce::MathConstants<float>::twoPi;
            for (int c = 0; c < 2; ++c)
            {
                const float x = buffer.getSample(c, i);
                const float y = line.popSample(c);
                line.pushSample(c, feedback ? x + 0.05f * y : x);
                buffer.setSample(c, i, 0.5f * (x + y));
            }
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_JuceLagrangeDelay)
    ->ArgNames({ "rate96k", "feedback" })
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 });
} // namespace
