// The LFO, the tremolo and the gain effect at 48 kHz in blocks of 512 and at 96 kHz in blocks of 1024, each
// beside the nearest juce::dsp equivalent: a 256-point table oscillator for the LFO, that oscillator driving
// juce::dsp::Gain for the tremolo, and juce::dsp::Gain with a one-block ramp for the gain effect. The
// level-setting ones get the same noise afresh every block (processed in place, a block would fade towards
// silence and time denormals and zeros). Counters: nanoseconds per sample and the percentage of real time
// one block takes (Google Benchmark prints both inverted rates with an "s" after the figure).
#include "effects/modulation/TremoloProcessor.h"
#include "effects/modulation/WaveGenProcessor.h"
#include "effects/utility/GainProcessor.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
using EffectBench::addCounters;
using EffectBench::Setting;
using EffectBench::settingOf;

juce::AudioBuffer<float> noise(int n) { return EffectBench::noise(n, 7); }

template <typename Effect>
void prepare(Effect& effect, const Setting& s)
{
    effect.setLoadDefaultPreset(false);
    effect.prepareToPlay(s.rate, s.block);
}

juce::dsp::ProcessSpec specOf(const Setting& s) { return { s.rate, (juce::uint32) s.block, 2 }; }

void BM_Lfo(benchmark::State& state)
{
    const auto s = settingOf(state);
    WaveGenProcessor lfo;
    lfo.getParameter(WaveGenProcessor::tearIndex).setParamValue((float) state.range(1));
    prepare(lfo, s);
    for (auto _ : state)
    {
        lfo.buildWaveform(s.block);
        benchmark::DoNotOptimize(lfo.getOutputBuffer().getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_Lfo)->ArgNames({ "rate96k", "tear" })->Args({ 0, 0 })->Args({ 0, 12 })->Args({ 1, 0 })->Args({ 1, 12 });

void BM_JuceOscillator256(benchmark::State& state)
{
    const auto s = settingOf(state);
    juce::dsp::Oscillator<float> oscillator([](float x) { return std::sin(x); }, 256);
    oscillator.prepare(specOf(s));
    oscillator.setFrequency(2.0f);
    juce::AudioBuffer<float> buffer(2, s.block);
    for (auto _ : state)
    {
        buffer.clear();
        juce::dsp::AudioBlock<float> block(buffer);
        oscillator.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_JuceOscillator256)->ArgName("rate96k")->Arg(0)->Arg(1);

void BM_Tremolo(benchmark::State& state)
{
    const auto s = settingOf(state);
    TremoloProcessor tremolo;
    tremolo.getMidiParam(TremoloProcessor::depthIndex)->setParamValue(50.0f);
    prepare(tremolo, s);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        tremolo.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_Tremolo)->ArgName("rate96k")->Arg(0)->Arg(1);

void BM_JuceOscillatorDrivingGain(benchmark::State& state)
{
    const auto s = settingOf(state);
    juce::dsp::Oscillator<float> oscillator([](float x) { return std::sin(x); }, 256);
    oscillator.prepare(specOf(s));
    oscillator.setFrequency(2.0f);
    juce::dsp::Gain<float> gain;
    gain.prepare(specOf(s));
    gain.setRampDurationSeconds(0.0);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::dsp::AudioBlock<float> block(buffer);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        // The oscillator sets the gain sample by sample, as the tremolo's LFO does.
        for (size_t i = 0; i < (size_t) s.block; ++i)
        {
            gain.setGainLinear(0.5f * (0.5f * oscillator.processSample(0.0f) + 0.5f));
            for (size_t c = 0; c < 2; ++c)
                block.setSample((int) c, (int) i, gain.processSample(block.getSample((int) c, (int) i)));
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_JuceOscillatorDrivingGain)->ArgName("rate96k")->Arg(0)->Arg(1);

void BM_GainEffect(benchmark::State& state)
{
    const auto s = settingOf(state);
    GainProcessor effect;
    prepare(effect, s);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::MidiBuffer midi;
    bool up = false;
    for (auto _ : state)
    {
        effect.getMidiParam(0)->setParamValue(up ? 0.0f : -0.1f); // a ramp in every block
        up = ! up;
        buffer.makeCopyOf(input, true);
        effect.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_GainEffect)->ArgName("rate96k")->Arg(0)->Arg(1);

void BM_JuceGainOneBlockRamp(benchmark::State& state)
{
    const auto s = settingOf(state);
    juce::dsp::Gain<float> gain;
    gain.prepare(specOf(s));
    gain.setRampDurationSeconds((double) s.block / s.rate);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::dsp::AudioBlock<float> block(buffer);
    bool up = false;
    for (auto _ : state)
    {
        gain.setGainDecibels(up ? 0.0f : -0.1f);
        up = ! up;
        buffer.makeCopyOf(input, true);
        gain.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_JuceGainOneBlockRamp)->ArgName("rate96k")->Arg(0)->Arg(1);
} // namespace
