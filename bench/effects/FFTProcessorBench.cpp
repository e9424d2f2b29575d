#include "effects/analysis/FFTProcessor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// The processor's transforms beside JUCE's bare real-only transform of the same size, its audio callback
// per 512-frame stereo block, and a 128-band spectrum read.
namespace
{
std::vector<float> noise(int n)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x((size_t) n);
    for (auto& v : x)
        v = uniform(random);
    return x;
}

void BM_FFTProcessorCalculateFFT(benchmark::State& state)
{
    const int size = (int) state.range(0);
    FFTProcessor fft;
    fft.setResolution(size, true);
    const auto input = noise(size);
    juce::Array<std::complex<float>> spectrum;
    spectrum.resize(size);
    for (auto _ : state)
    {
        fft.calculateFFT(input.data(), spectrum, true);
        benchmark::DoNotOptimize(spectrum.getRawDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * size);
}

void BM_JuceRealOnlyForwardTransform(benchmark::State& state)
{
    const int size = (int) state.range(0);
    int order = 0;
    while ((1 << order) < size)
        ++order;
    juce::dsp::FFT fft(order);
    const auto input = noise(size);
    std::vector<float> work((size_t) (2 * size));
    for (auto _ : state)
    {
        std::copy(input.begin(), input.end(), work.begin());
        fft.performRealOnlyForwardTransform(work.data(), true);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * size);
}

// A stereo block of noise copied in before each callback; the copy alone is timed below for comparison.
void BM_FFTProcessorAudioCallback(benchmark::State& state)
{
    const double rate = (double) state.range(0);
    constexpr int block = 512;
    FFTProcessor fft;
    fft.getSharedData().setInternalSampleRate((float) rate);
    fft.prepareToPlay_internal(rate, block);
    const auto left = noise(block), right = noise(block + 1);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    int sinceDrain = 0;
    for (auto _ : state)
    {
        buffer.copyFrom(0, 0, left.data(), block);
        buffer.copyFrom(1, 0, right.data(), block);
        fft.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        // The queue holds 2S: a reader drains it as a view would, outside the timing, before it fills (a
        // full queue drops the block, which would time a cheaper path).
        if (++sinceDrain == 16)
        {
            state.PauseTiming();
            fft.getMelSpectrum(128);
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void BM_StereoBlockCopy(benchmark::State& state)
{
    constexpr int block = 512;
    const auto left = noise(block), right = noise(block + 1);
    juce::AudioBuffer<float> buffer(2, block);
    for (auto _ : state)
    {
        buffer.copyFrom(0, 0, left.data(), block);
        buffer.copyFrom(1, 0, right.data(), block);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void BM_FFTProcessorMelSpectrum(benchmark::State& state)
{
    FFTProcessor fft;
    fft.getSharedData().setInternalSampleRate(48000.0f);
    fft.setResolution(8192, true);
    const auto samples = noise(2048);
    juce::AudioBuffer<float> buffer(2, 2048);
    buffer.copyFrom(0, 0, samples.data(), 2048);
    buffer.copyFrom(1, 0, samples.data(), 2048);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // 2048 new samples: more than S/8, so every read transforms and builds the bands.
        state.PauseTiming();
        fft.processBlock_internal(buffer, midi);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fft.getMelSpectrum(128, true));
    }
}
} // namespace

BENCHMARK(BM_FFTProcessorCalculateFFT)->Arg(4096)->Arg(8192)->Arg(16384);
BENCHMARK(BM_JuceRealOnlyForwardTransform)->Arg(4096)->Arg(8192)->Arg(16384);
BENCHMARK(BM_FFTProcessorAudioCallback)->Arg(48000)->Arg(96000);
BENCHMARK(BM_StereoBlockCopy);
BENCHMARK(BM_FFTProcessorMelSpectrum);
