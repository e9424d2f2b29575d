// Per-sample cost of each modulation source kind at the master's internal rate (88200 Hz for a 44100 Hz
// host), one 512-sample block per iteration, beside juce::dsp::Oscillator producing the same sine.
// BM_CurveMod_Loop reads its curve under one try-lock per block; BM_Curve_TryLockPerSample shows what a
// lock per sample would cost.
#include "framework/shared/MySharedData.h"
#include "modulation/sources/AudioMod.h"
#include "modulation/sources/CurveMod.h"
#include "modulation/sources/EnvFollMod.h"
#include "modulation/sources/MetaMod.h"
#include "modulation/sources/MidiMod.h"
#include "modulation/sources/WaveGenMod.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>

namespace
{
constexpr float internalRate = 88200.0f;
constexpr int blockSize = 512;

// Times one block per iteration and reports the cost per sample.
template <typename Block>
void perSample(benchmark::State& bench, Block&& block)
{
    for (auto _ : bench)
        block();
    bench.SetItemsProcessed(bench.iterations() * blockSize);
}

// Publishes the rate through the process-wide shared data before the first block, and holds that
// pointer for the whole run so the object stays alive. One ModState serves all the blocks, so its
// set-up is left out of the timing.
template <typename Source>
void runSource(benchmark::State& bench, Source& source, float inputLevel = 0.5f, bool retrigger = false)
{
    juce::SharedResourcePointer<MySharedData> shared;
    shared->setInternalSampleRate(internalRate);
    AutoMod::ModState::Ptr state = new AutoMod::ModState();
    state->numSamples = blockSize;
    state->inputLevel = inputLevel;
    perSample(bench, [&] {
        // Triggering sits inside the timed body, so its cost counts towards the block for sources
        // that ask for it.
        if (retrigger)
            source.trigger(state, true);
        source.processAutomation(state);
        benchmark::DoNotOptimize(state->output.getRawDataPointer());
    });
}

void BM_WaveGenMod_Sine(benchmark::State& bench)
{
    WaveGenMod lfo;
    lfo.getFreqParam().setParamValue(2.0f);
    runSource(bench, lfo);
}

void BM_JuceDspOscillator_Sine(benchmark::State& bench)
{
    const std::function<float(float)> sine = [](float x) { return std::sin(x); };
    // Built without a table size, so the oscillator calls std::sin for each sample instead of
    // reading a lookup table.
    juce::dsp::Oscillator<float> osc(sine);
    osc.prepare({ (double) internalRate, (juce::uint32) blockSize, 1 });
    // At 2 Hz one cycle lasts 44100 samples, so a block of 512 covers about 1/86 of it.
    osc.setFrequency(2.0f);
    std::vector<float> out((size_t) blockSize);
    perSample(bench, [&] {
        // processSample adds the sine to its input, so feeding 0 yields the sine alone.
        for (auto& v : out)
            v = 0.5f * osc.processSample(0.0f);
        benchmark::DoNotOptimize(out.data());
    });
}

void BM_EnvFollMod(benchmark::State& bench)
{
    EnvFollMod follower;
    runSource(bench, follower, 0.3f);
}

void BM_CurveMod_Loop(benchmark::State& bench)
{
    CurveMod source;
    runSource(bench, source);
}

void BM_CurveMod_OneShot(benchmark::State& bench)
{
    CurveMod source;
    // updateValue and setParamValue are different entry points, so take care when swapping one for
    // the other. Both calls come before runSource, which keeps them out of the timing.
    source.getLoopModeParam().updateValue(0.0f, true, 0.0);
    source.getLengthParam().setParamValue(8.0f);
    runSource(bench, source, 1.0f, true); // every block plays the running curve
}

void BM_Curve_TryLockPerSample(benchmark::State& bench)
{
    Curve curve;
    std::vector<float> out((size_t) blockSize);
    perSample(bench, [&] {
        // Positions run from 0 to 511/512, about 0.998, and so stay below 1. The curve is entered
        // 512 times an iteration, where runSource makes one processAutomation call.
        for (int i = 0; i < blockSize; ++i)
            out[(size_t) i] = curve.getValueAt((float) i / (float) blockSize, false);
        benchmark::DoNotOptimize(out.data());
    });
}

void BM_MetaMod(benchmark::State& bench)
{
    MetaMod meta;
    meta.getMetaParam().setParamValue(40.0f);
    runSource(bench, meta);
}

void BM_MidiMod(benchmark::State& bench)
{
    MidiMod midi;
    runSource(bench, midi);
}

void BM_AudioMod_Follow(benchmark::State& bench)
{
    AudioMod audio;
    audio.getTimeParam().setParamValue(2.0f);
    audio.getLogModeParam().setParamValue(1.0f);
    juce::AudioBuffer<float> block(2, blockSize);
    for (int k = 0; k < blockSize; ++k)
        block.setSample(0, k, std::sin((float) k * 0.05f));
    // This source takes the audio block and the rate as arguments, so it is driven directly rather
    // than through runSource and needs no ModState.
    perSample(bench, [&] {
        audio.processAudioModulation(block, (double) internalRate, 120.0, nullptr, nullptr);
        benchmark::DoNotOptimize(audio.getSignal());
    });
}
} // namespace

// The functions above have internal linkage, so they can be registered only from this source file.
BENCHMARK(BM_WaveGenMod_Sine);
BENCHMARK(BM_JuceDspOscillator_Sine);
BENCHMARK(BM_EnvFollMod);
BENCHMARK(BM_CurveMod_Loop);
BENCHMARK(BM_CurveMod_OneShot);
BENCHMARK(BM_Curve_TryLockPerSample);
BENCHMARK(BM_MetaMod);
BENCHMARK(BM_MidiMod);
BENCHMARK(BM_AudioMod_Follow);
