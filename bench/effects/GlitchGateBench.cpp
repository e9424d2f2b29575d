// The glitch machine and the chance gate at 96 kHz in blocks of 1024, stereo, every step firing while a
// transport plays at 120 bpm, beside juce::dsp::Gain moving its gain along a ramp (the gate's own work is
// an envelope read and a ramped gain).
#include "effects/glitch/GaterProcessor.h"
#include "effects/glitch/GlitchProcessor.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr EffectBench::Setting at96k { 96000.0, 1024 };

// A host transport that plays from 0 and moves on by each block.
struct PlayingHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples(time);
        info.setTimeInSeconds((double) time / at96k.rate);
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature { 4, 4 });
        info.setPpqPosition((double) time / at96k.rate * 2.0);
        info.setIsPlaying(true);
        return info;
    }
    juce::int64 time = 0;
};

template <typename Effect>
void runBlocks(benchmark::State& state, Effect& effect)
{
    PlayingHead head;
    effect.getSharedPlayHead().updateFromDAW(&head);
    EffectBench::prepareAlone(effect, at96k);
    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    juce::MidiBuffer midi;
    auto block = [&] {
        effect.getSharedPlayHead().updateFromDAW(&head);
        buffer.makeCopyOf(input, true);
        effect.processBlock(buffer, midi);
        head.time += at96k.block;
    };
    // Past the first measure, so that the repeats read a recording.
    for (int warm = 0; warm < 200; ++warm)
        block();
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}

template <typename Effect>
void everyStepFires(Effect& effect)
{
    for (int i = 0; i < 16; ++i)
        effect.getSequencer().setProbability(i, 1.0f);
}

void BM_GlitchMachine(benchmark::State& state)
{
    GlitchProcessor effect;
    everyStepFires(effect);
    effect.getMidiParam(GlitchProcessor::lengthIndex)->setParamValue(1.0f / 32.0f);
    effect.getMidiParam(GlitchProcessor::pitchChanceIndex)->setParamValue(50.0f);
    effect.getMidiParam(GlitchProcessor::pitchShiftIndex)->setParamValue(7.0f);
    effect.getMidiParam(GlitchProcessor::reverseChanceIndex)->setParamValue(50.0f);
    runBlocks(state, effect);
}
BENCHMARK(BM_GlitchMachine);

void BM_ChanceGate(benchmark::State& state)
{
    GaterProcessor effect;
    everyStepFires(effect);
    runBlocks(state, effect);
}
BENCHMARK(BM_ChanceGate);

// A new target every block, as the gate's envelope gives its node.
void BM_JuceDspGainRamp(benchmark::State& state) { EffectBench::timeJuceGainRamp(state, at96k, 0.1, 2.0f, 0.5f); }
BENCHMARK(BM_JuceDspGainRamp);
} // namespace
