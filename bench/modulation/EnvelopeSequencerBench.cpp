// Per-sample cost of the ADSR and step-sequencer sources at the internal rate of a 44100 Hz host (88.2 kHz),
// block by block as a source list runs them, beside JUCE's ADSR and its interpolated lookup table.
#include "framework/shared/MySharedData.h"
#include "modulation/sources/ADSRMod.h"
#include "modulation/sources/SeqMod.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr float internalRate = 88200.0f;
constexpr int blockSize = 512;

struct PublishedRate
{
    PublishedRate() { shared->setInternalSampleRate(internalRate); }
    juce::SharedResourcePointer<MySharedData> shared;
};

// Opens and closes the gate every 64 blocks so that every stage is visited.
void BM_ADSRMod_ProcessAutomation(benchmark::State& state)
{
    PublishedRate rate;
    ADSRMod adsr;
    adsr.getAttackParam().setParamValue(50.0f);
    adsr.getDecayParam().setParamValue(100.0f);
    adsr.getReleaseParam().setParamValue(200.0f);
    AutoMod::ModState::Ptr s = new AutoMod::ModState();
    s->numSamples = blockSize;
    int block = 0;
    for (auto _ : state)
    {
        s->inputLevel = (block++ / 64) % 2 == 0 ? 1.0f : 0.0f;
        adsr.processAutomation(s);
        benchmark::DoNotOptimize(s->output.getRawDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ADSRMod_ProcessAutomation);

void BM_ADSRMod_ApplyToBlock(benchmark::State& state)
{
    ADSRMod adsr;
    adsr.setSampleRate(static_cast<int>(internalRate));
    juce::AudioBuffer<float> buffer(2, blockSize);
    int block = 0;
    for (auto _ : state)
    {
        if (block++ % 64 == 0)
            adsr.startPlaying(true);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f); // a non-cleared block
        adsr.applyToBlock(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ADSRMod_ApplyToBlock);

void BM_JuceAdsr_ApplyEnvelopeToBuffer(benchmark::State& state)
{
    juce::ADSR adsr;
    adsr.setSampleRate(internalRate);
    adsr.setParameters({ 0.05f, 0.1f, 0.5f, 0.2f });
    juce::AudioBuffer<float> buffer(2, blockSize);
    int block = 0;
    for (auto _ : state)
    {
        if (block++ % 64 == 0)
            adsr.noteOn();
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        adsr.applyEnvelopeToBuffer(buffer, 0, blockSize);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_JuceAdsr_ApplyEnvelopeToBuffer);

// Free running (a position per sample) and synced (one position per block); one lock per block either way.
void BM_SeqMod_ProcessAutomation(benchmark::State& state)
{
    PublishedRate rate;
    SeqMod seq;
    seq.getSyncParam().setParamValue(static_cast<float>(state.range(0)));
    for (int k = 0; k < 16; ++k)
        seq.setAutomationData(static_cast<float>(k) / 16.0f, k % 2 == 0 ? 0.8f : -0.4f);
    AutoMod::ModState::Ptr s = new AutoMod::ModState();
    s->numSamples = blockSize;
    for (auto _ : state)
    {
        seq.processAutomation(s);
        benchmark::DoNotOptimize(s->output.getRawDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SeqMod_ProcessAutomation)->Arg(0)->Arg(1);

// JUCE's nearest equivalent of reading a ring of points at a moving position.
void BM_JuceLookupTableTransform(benchmark::State& state)
{
    juce::dsp::LookupTableTransform<float> table([](float x) { return std::sin(x * 6.0f); }, 0.0f, 1.0f, 128);
    const float increment = 1.0f / (internalRate * 2.0f);
    float position = 0.0f;
    std::vector<float> out(blockSize);
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            out[static_cast<size_t>(i)] = table.processSample(position);
            position += increment;
            if (position >= 1.0f)
                position -= 1.0f;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_JuceLookupTableTransform);
} // namespace
