#include "effects/analysis/AudioVisualAP.h"
#include "effects/analysis/FFTProcessor.h"
#include "effects/analysis/FFT_History.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// One frame of the history (a transform of S, its statistics, the change against the frame before, 128
// mel bands, the 256-point cepstrum) beside the bare real-only transform of S in FFTProcessorBench, and the
// analyser effect's audio callback per 512-frame stereo block beside the stereo block copy there.
namespace
{
std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x((size_t) n);
    for (auto& v : x)
        v = uniform(random);
    return x;
}

void BM_FFTHistoryReadFrame(benchmark::State& state)
{
    const int size = (int) state.range(0);
    constexpr int block = 512;
    FFTProcessor fft;
    fft.setLoadDefaultPreset(false);
    fft.stftEnabled = true;
    fft.getSharedData().setInternalSampleRate(48000.0f);
    fft.prepareToPlay(48000.0, block);
    fft.setResolution(size, true);
    // The ring filled with noise, so every frame has a full spectrum to analyse.
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < 2 * size / block + 8; ++b)
    {
        const auto x = noise(block, (unsigned) b);
        buffer.copyFrom(0, 0, x.data(), block);
        buffer.copyFrom(1, 0, x.data(), block);
        fft.processBlock_internal(buffer, midi);
    }
    FFT_History history(&fft);
    int index = 1;
    for (auto _ : state)
    {
        history.readFrame(index);
        index = index % 8 + 1;
    }
    state.SetItemsProcessed(state.iterations() * size);
}

void BM_AudioVisualAudioCallback(benchmark::State& state)
{
    const double rate = (double) state.range(0);
    constexpr int block = 512;
    AudioVisualAP effect;
    effect.setLoadDefaultPreset(false);
    auto& shared = effect.getSharedData();
    const double previousRate = shared.getDeviceSampleRate();
    shared.setDeviceSampleRate(rate);
    shared.setInternalSampleRate((float) rate);
    effect.prepareToPlay(rate, block);
    const auto left = noise(block, 1), right = noise(block + 1, 2);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.copyFrom(0, 0, left.data(), block);
        buffer.copyFrom(1, 0, right.data(), block);
        effect.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * block);
    shared.setDeviceSampleRate(previousRate);
}
} // namespace

BENCHMARK(BM_FFTHistoryReadFrame)->Arg(8192)->Arg(16384);
BENCHMARK(BM_AudioVisualAudioCallback)->Arg(48000)->Arg(96000);
