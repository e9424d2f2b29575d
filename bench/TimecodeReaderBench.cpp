#include "turntable/timecode/TimecodeReader.h"
#include "turntable/timecode/TimecodeCarrier.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

// Decoding cost per sample at the internal rate of a 44.1 kHz host, beside a band-pass pair of juce::dsp on
// the same stereo block: the reader's own band filters are two second-order sections per channel, plus the
// crossing search, the running statistics and the speed array.
namespace
{
constexpr double rate = 88200.0;
constexpr int blockSize = 512;

struct StereoInput
{
    StereoInput()
    {
        TimecodeCarrier carrier;
        carrier.sampleRate = rate;
        carrier.setSpeed(TimecodeReader::msPinky, 1.0);
        carrier.noiseRms = 0.001f;
        carrier.render(source);
    }

    // The reader filters in place, so every block starts from a fresh copy (both benchmarks pay for it).
    void refresh()
    {
        for (int channel = 0; channel < 2; ++channel)
            work.copyFrom(channel, 0, source, channel, 0, blockSize);
    }

    juce::AudioBuffer<float> source { 2, blockSize };
    juce::AudioBuffer<float> work { 2, blockSize };
};

void decode(benchmark::State& state, bool bandPass)
{
    StereoInput input;
    TimecodeReader reader;
    reader.prepareToPlay(rate, blockSize);
    reader.setType(TimecodeReader::msPinky);
    reader.useBandPass = bandPass;

    for (auto _ : state)
    {
        input.refresh();
        reader.processBlock(input.work.getArrayOfWritePointers(), blockSize);
        benchmark::DoNotOptimize(reader.getFreqArray().getRawDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

static void BM_TimecodeReader_Decode(benchmark::State& state) { decode(state, true); }
BENCHMARK(BM_TimecodeReader_Decode);

static void BM_TimecodeReader_DecodeWithoutBandFilters(benchmark::State& state) { decode(state, false); }
BENCHMARK(BM_TimecodeReader_DecodeWithoutBandFilters);

// The reader as a deck runs it: band filters and control filter on, 2048-sample blocks (a 1024-sample host
// block at the doubled internal rate), for the format given as argument.
static void BM_TimecodeReader_DeckBlock(benchmark::State& state)
{
    constexpr int deckBlock = 2048;
    const auto type = static_cast<TimecodeReader::VinylType>(state.range(0));
    TimecodeCarrier carrier;
    carrier.sampleRate = rate;
    carrier.setSpeed(type, 1.0);
    carrier.noiseRms = 0.001f;
    juce::AudioBuffer<float> source(2, deckBlock), work(2, deckBlock);
    carrier.render(source);

    TimecodeReader reader;
    reader.prepareToPlay(rate, deckBlock);
    reader.setType(type);
    for (auto _ : state)
    {
        work.makeCopyOf(source, true);
        reader.processBlock(work.getArrayOfWritePointers(), deckBlock);
        benchmark::DoNotOptimize(reader.getFreqArray().getRawDataPointer());
    }
    state.SetLabel(TimecodeReader::getTypeName(type).toStdString());
    state.SetItemsProcessed(state.iterations() * deckBlock);
}
BENCHMARK(BM_TimecodeReader_DeckBlock)->Arg(1)->Arg(7);

static void BM_JuceIIRBandPassPair(benchmark::State& state)
{
    StereoInput input;
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass(rate, 1200.0, 1.4142135623730951);
    juce::dsp::IIR::Filter<float> left(coefficients), right(coefficients);

    for (auto _ : state)
    {
        input.refresh();
        juce::dsp::AudioBlock<float> block(input.work);
        auto leftBlock = block.getSingleChannelBlock(0);
        auto rightBlock = block.getSingleChannelBlock(1);
        left.process(juce::dsp::ProcessContextReplacing<float>(leftBlock));
        right.process(juce::dsp::ProcessContextReplacing<float>(rightBlock));
        benchmark::DoNotOptimize(input.work.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_JuceIIRBandPassPair);

// Not a speed figure: the settle time of a 1.0 to 1.1 step and the jitter at +-1.0 with noise 60 dB down,
// for each format (first argument) at 44.1 and 88.2 kHz (second argument), as counters.
static void BM_TimecodeReader_SettleAndJitter(benchmark::State& state)
{
    const auto type = static_cast<TimecodeReader::VinylType>(state.range(0));
    const auto sampleRate = static_cast<double>(state.range(1));
    TimecodeFigures figures;
    for (auto _ : state)
        figures = measureTimecodeFigures(type, sampleRate, blockSize);

    state.SetLabel(TimecodeReader::getTypeName(type).toStdString());
    state.counters["settle_ms"] = figures.settleMs;
    state.counters["jitter_pct"] = figures.jitterPercent;
    state.counters["reverse_jitter_pct"] = figures.reverseJitterPercent;
}
BENCHMARK(BM_TimecodeReader_SettleAndJitter)
    ->ArgsProduct({ { 1, 2, 3, 4, 5, 6, 7 }, { 44100, 88200 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
