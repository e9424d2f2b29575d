// The scratchable stream at the master's internal rate (88200 Hz for a 44100 Hz host), 512-sample blocks,
// under scratch modulation (the deck's speed a 2 Hz sine of +/-2): recording, the catch test and the
// variable-speed read of the ring. Beside it, juce::LagrangeInterpolator reading a stereo block at a
// constant ratio of 2, the nearest equivalent in JUCE.
#include "support/Signals.h"
#include "turntable/ScratchableStream.h"
#include "turntable/deck/TurntableManager.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 88200.0;
constexpr int blockSize = 512;

void BM_ScratchableStream_Scratching(benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    shared->setInternalSampleRate((float) rate);
    shared->setInternalBlockSize(blockSize);
    TurntableManager manager;
    manager.createTurntables(1);
    auto* deck = manager.getTurntable(0);
    manager.prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    block.clear();
    manager.processBlock(block, midi); // sizes the deck's speed array

    ScratchableStream stream;
    stream.prepareToPlay(rate, blockSize);
    deck->linkStream(&stream);
    const auto noise = Signals::stereoNoise(blockSize, 1, -0.5f, 0.5f);
    stream.setHeads(0, 0.0);
    // Ten seconds recorded first, so that the read has audio around it.
    stream.linkToTurntable(nullptr);
    for (int b = 0; b < (int) (10.0 * rate) / blockSize; ++b)
    {
        block.makeCopyOf(noise, true);
        stream.processBlock(block, midi);
    }
    stream.linkToTurntable(deck);
    stream.setHeads(stream.getWritePosition(), stream.getWritePosition() - 5.0 * rate);

    juce::int64 sample = 0;
    for (auto _ : state)
    {
        int n = 0;
        auto* speeds = deck->getWritableSpeedPath(n);
        for (int i = 0; i < n; ++i)
            speeds[i] = (float) (2.0 * std::sin(juce::MathConstants<double>::twoPi * 2.0 * (double) (sample++) / rate));
        block.makeCopyOf(noise, true);
        stream.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    deck->linkStream(nullptr);
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_LagrangeInterpolator_StereoBlock(benchmark::State& state)
{
    const auto source = Signals::stereoNoise((int) rate, 2, -0.5f, 0.5f);
    juce::AudioBuffer<float> out(2, blockSize);
    juce::LagrangeInterpolator interpolators[2];
    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            interpolators[c].process(2.0, source.getReadPointer(c, position), out.getWritePointer(c), blockSize);
        position = position + 4 * blockSize < source.getNumSamples() ? position + 2 * blockSize : 0;
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_ScratchableStream_Scratching);
BENCHMARK(BM_LagrangeInterpolator_StereoBlock);
