// VinylAdaptor::processBlock plus getFreqArray (pair copy, mixer node, decoding, the copy for the deck) at the
// internal rate of a 44.1 kHz host, for deck blocks of 64, 512 and 2048 samples, beside the nearest plain
// equivalent from juce::dsp: a copy of the pair, a ramped gain and a band-pass pair over the same block.
// The deck's whole block with vinyl on follows (the deck manager's pipeline: input node, decoding, speed
// model, volume curve, output node), and the slowest block while another thread toggles the format.
#include "turntable/deck/TurntableManager.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "turntable/timecode/TimecodeCarrier.h"

#include "BenchClock.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr double internalRate = 88200.0;

juce::AudioBuffer<float> carrierInput(int blockSize)
{
    TimecodeCarrier carrier;
    carrier.sampleRate = internalRate;
    carrier.setSpeed(TimecodeReader::msPinky, 1.0);
    carrier.noiseRms = 0.0005f;
    juce::AudioBuffer<float> input(2, blockSize);
    carrier.render(input);
    return input;
}

struct PreparedAdaptor
{
    explicit PreparedAdaptor(int blockSize)
    {
        shared->setInternalSampleRate(static_cast<float>(internalRate));
        shared->setInternalBlockSize(blockSize);
        adaptor.prepareToPlay(internalRate, blockSize);
        adaptor.setType(TimecodeReader::msPinky);
        adaptor.setChannel(0);
    }
    ~PreparedAdaptor() { shared->setInternalSampleRate(0.0f); }

    juce::SharedResourcePointer<MySharedData> shared;
    VinylAdaptor adaptor { nullptr };
};

void BM_VinylAdaptor_Block(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    PreparedAdaptor rig(blockSize);
    auto input = carrierInput(blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        rig.adaptor.processBlock(input, midi);
        benchmark::DoNotOptimize(rig.adaptor.getFreqArray().getRawDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_VinylAdaptor_Block)->Arg(64)->Arg(512)->Arg(2048);

void BM_JuceDspPairGainAndBandPass(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    const juce::dsp::ProcessSpec spec { internalRate, static_cast<juce::uint32>(blockSize), 2 };
    juce::dsp::Gain<float> gain;
    gain.prepare(spec);
    gain.setRampDurationSeconds(0.1);
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass(internalRate, 1200.0, 1.41421356);
    juce::dsp::IIR::Filter<float> left(coefficients), right(coefficients);
    const auto input = carrierInput(blockSize);
    juce::AudioBuffer<float> work(2, blockSize);
    int count = 0;

    for (auto _ : state)
    {
        work.makeCopyOf(input, true);
        gain.setGainDecibels(++count % 64 == 0 ? 6.0f : 5.0f);
        juce::dsp::AudioBlock<float> block(work);
        gain.process(juce::dsp::ProcessContextReplacing<float>(block));
        auto leftBlock = block.getSingleChannelBlock(0);
        auto rightBlock = block.getSingleChannelBlock(1);
        left.process(juce::dsp::ProcessContextReplacing<float>(leftBlock));
        right.process(juce::dsp::ProcessContextReplacing<float>(rightBlock));
        benchmark::DoNotOptimize(work.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_JuceDspPairGainAndBandPass)->Arg(64)->Arg(512)->Arg(2048);

void BM_Turntable_BlockWithVinylOn(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    juce::SharedResourcePointer<MySharedData> shared;
    shared->setInternalSampleRate(static_cast<float>(internalRate));
    shared->setInternalBlockSize(blockSize);
    TurntableManager manager;
    manager.createTurntables(1);
    manager.prepareToPlay(internalRate, blockSize);
    auto& vinyl = manager.getTurntable(0)->getVinylAdaptor();
    vinyl.setType(TimecodeReader::msPinky);
    vinyl.setChannel(0);

    const auto input = carrierInput(blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        manager.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    shared->setInternalSampleRate(0.0f);
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Turntable_BlockWithVinylOn)->Arg(64)->Arg(512)->Arg(2048);

// The blocks' time while a second thread switches the format between 1 and 5 every 50 us: the audio thread
// only try-locks, so the slowest block stays near an ordinary one. worst_block_cpu_us is the slowest block in
// the audio thread's own CPU time (its work); worst_block_wall_us, by the wall clock, would also show a wait
// on a lock, but on a shared machine it is mostly preemption, so it is indicative only.
void BM_VinylAdaptor_WorstBlockWhileFormatToggles(benchmark::State& state)
{
    constexpr int blockSize = 512;
    PreparedAdaptor rig(blockSize);
    auto input = carrierInput(blockSize);
    juce::MidiBuffer midi;

    std::atomic<bool> stop { false };
    std::thread toggler([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            rig.adaptor.setType(i % 2 == 0 ? TimecodeReader::msPinky : TimecodeReader::serato);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    double worstWallUs = 0.0, worstCpuUs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = BenchClock::threadCpuSeconds();
        rig.adaptor.processBlock(input, midi);
        benchmark::DoNotOptimize(rig.adaptor.getFreqArray().getRawDataPointer());
        worstCpuUs = std::max(worstCpuUs, 1.0e6 * (BenchClock::threadCpuSeconds() - cpuStart));
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        worstWallUs = std::max(worstWallUs, took.count());
    }
    stop = true;
    toggler.join();
    state.counters["worst_block_cpu_us"] = worstCpuUs;
    state.counters["worst_block_wall_us"] = worstWallUs;
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_VinylAdaptor_WorstBlockWhileFormatToggles)->UseRealTime();
} // namespace
