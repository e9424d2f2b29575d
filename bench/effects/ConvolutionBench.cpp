// The convolution engine on a 5 s decaying-noise response (all of which it plays: it reads up to 5 s at the
// internal rate), stereo, at 48 kHz in blocks of 64 and at 96 kHz in blocks of 128 (the internal rate of a
// 48 kHz host in blocks of 64), beside juce::dsp::Convolution uniform and NonUniform{256} on the same
// response; Tessarine whole at the same two settings; and how long a response takes to load. Each block
// benchmark reports its mean share of real time (pct_real_time) and its slowest block in the thread's own
// CPU time (worst_block_cpu_pct), which leaves out the time the shared machine gave to other processes.
#include "effects/convolution/ConvolutionProcessor.h"
#include "effects/convolution/TessarineProcessor.h"
#include "support/TemporaryMakerFolders.h"

#include "BenchClock.h"
#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
constexpr double responseSeconds = 5.0;

juce::AudioBuffer<float> decayingNoise(int length)
{
    juce::AudioBuffer<float> b(1, length);
    juce::Random random(17);
    for (int i = 0; i < length; ++i)
        b.setSample(0, i, std::pow(0.001f, (float) i / (float) length) * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

juce::File responseFile(const TemporaryMakerFolders& folders, double rate)
{
    const auto file = folders.getRoot().getChildFile("response.wav");
    const auto samples = decayingNoise((int) (responseSeconds * rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 32, {}, 0));
    writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
    return file;
}

void prepareShared(InternalPlugin& effect, const EffectBench::Setting& s)
{
    effect.setLoadDefaultPreset(false);
    effect.getSharedData().setDeviceSampleRate(s.rate);
    effect.getSharedData().setInternalSampleRate((float) s.rate);
}

// Argument 0: 48 kHz in blocks of 64; 1: 96 kHz in blocks of 128.
EffectBench::Setting smallBlocks(const benchmark::State& state)
{
    return state.range(0) == 0 ? EffectBench::Setting { 48000.0, 64 } : EffectBench::Setting { 96000.0, 128 };
}

// Runs process on a copy of the input block per iteration and reports the slowest block beside the mean.
template <typename Process>
void timeBlocks(benchmark::State& state, const EffectBench::Setting& s, Process&& process)
{
    const auto input = EffectBench::noise(s.block, 3);
    juce::AudioBuffer<float> buffer(2, s.block);
    for (int warm = 0; warm < 200; ++warm)
    {
        buffer.makeCopyOf(input, true);
        process(buffer);
    }
    double worst = 0.0;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        const double start = BenchClock::threadCpuSeconds();
        process(buffer);
        worst = juce::jmax(worst, BenchClock::threadCpuSeconds() - start);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, s);
    state.counters["worst_block_cpu_pct"] = 100.0 * worst / ((double) s.block / s.rate);
}

void BM_ConvolutionEngine(benchmark::State& state)
{
    const auto s = smallBlocks(state);
    TemporaryMakerFolders folders;
    ConvolutionProcessor engine;
    prepareShared(engine, s);
    if (engine.loadImpulseFromFile(responseFile(folders, s.rate)).failed())
        return state.SkipWithError("the response did not load");
    engine.prepareToPlay(s.rate, s.block);
    juce::MidiBuffer midi;
    timeBlocks(state, s, [&](juce::AudioBuffer<float>& b) { engine.processBlock_internal(b, midi); });
    state.counters["ir_samples"] = engine.getCurrentIRSize();
}
BENCHMARK(BM_ConvolutionEngine)->ArgNames({ "at96k" })->Arg(0)->Arg(1);

// JUCE's convolution on the response the engine plays (the same samples, the same cut).
void juceConvolution(benchmark::State& state, juce::dsp::Convolution& convolution)
{
    const auto s = smallBlocks(state);
    auto samples = decayingNoise((int) (ConvolutionProcessor::longestResponseSeconds * s.rate));
    convolution.loadImpulseResponse(std::move(samples), s.rate, juce::dsp::Convolution::Stereo::no,
                                    juce::dsp::Convolution::Trim::yes, juce::dsp::Convolution::Normalise::yes);
    convolution.prepare({ s.rate, (juce::uint32) s.block, 2 });
    timeBlocks(state, s, [&](juce::AudioBuffer<float>& b) {
        juce::dsp::AudioBlock<float> block(b);
        convolution.process(juce::dsp::ProcessContextReplacing<float>(block));
    });
}

void BM_JuceConvolutionUniform(benchmark::State& state)
{
    juce::dsp::Convolution convolution;
    juceConvolution(state, convolution);
}
BENCHMARK(BM_JuceConvolutionUniform)->ArgNames({ "at96k" })->Arg(0)->Arg(1);

void BM_JuceConvolutionNonUniform256(benchmark::State& state)
{
    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 256 } };
    juceConvolution(state, convolution);
}
BENCHMARK(BM_JuceConvolutionNonUniform256)->ArgNames({ "at96k" })->Arg(0)->Arg(1);

void BM_Tessarine(benchmark::State& state)
{
    const auto s = smallBlocks(state);
    TemporaryMakerFolders folders;
    TessarineProcessor effect;
    prepareShared(effect, s);
    if (effect.loadImpulseFromFile(responseFile(folders, s.rate)).failed())
        return state.SkipWithError("the response did not load");
    effect.getMidiParam(TessarineProcessor::preDelayIndex)->setParamValue(20.0f);
    effect.getMidiParam(TessarineProcessor::hiIndex)->setParamValue(-3.0f);
    effect.setRateAndBufferSizeDetails(s.rate, s.block);
    effect.prepareToPlay(s.rate, s.block);
    juce::MidiBuffer midi;
    timeBlocks(state, s, [&](juce::AudioBuffer<float>& b) { effect.processBlock(b, midi); });
    state.counters["ir_samples"] = effect.getEngine().getCurrentIRSize();
}
BENCHMARK(BM_Tessarine)->ArgNames({ "at96k" })->Arg(0)->Arg(1);

// Reading, trimming, normalising and building the engine for a response, until it is ready to play.
void BM_ResponseLoad(benchmark::State& state)
{
    const EffectBench::Setting s { 48000.0, 64 };
    TemporaryMakerFolders folders;
    const auto file = responseFile(folders, s.rate);
    ConvolutionProcessor engine;
    prepareShared(engine, s);
    engine.prepareToPlay(s.rate, s.block);
    for (auto _ : state)
    {
        engine.loadImpulseFromFile(file);
        // Preparing builds the pending response on the calling thread.
        engine.prepareToPlay(s.rate, s.block);
    }
    state.SetLabel("ms per load: see Time");
}
BENCHMARK(BM_ResponseLoad)->Unit(benchmark::kMillisecond);
} // namespace
