// LockFreeQueue against a bare juce::AbstractFifo over a plain array: one block written, then read back,
// per iteration (the audio-to-screen pattern, on one thread so that only the copies are measured).
#include "framework/util/LockFreeQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
void BM_LockFreeQueue_WriteRead(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    std::vector<float> in(static_cast<size_t>(n), 0.5f), out(static_cast<size_t>(n));
    LockFreeQueue queue;
    // The same capacity as the AbstractFifo below. Each iteration reads back all it wrote, so the
    // queue never holds more than n samples.
    queue.setTotalSize(1024);
    for (auto _ : state)
    {
        queue.writeTo(in.data(), n);
        queue.readFrom(out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_JuceAbstractFifoArray(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    std::vector<float> in(static_cast<size_t>(n), 0.5f), out(static_cast<size_t>(n));
    juce::AbstractFifo fifo(1024);
    std::array<float, 1024> storage {};
    for (auto _ : state)
    {
        // A start and a length for each of two stretches, the second used when a block wraps past
        // the end of the array. As 32 and 512 both divide 1024, blocks here end exactly at the
        // edge and z2 stays 0.
        int s1, z1, s2, z2;
        fifo.prepareToWrite(n, s1, z1, s2, z2);
        std::copy_n(in.data(), z1, storage.data() + s1);
        std::copy_n(in.data() + z1, z2, storage.data() + s2);
        // Called only after the copies, because this is what makes the samples available to the
        // reader.
        fifo.finishedWrite(z1 + z2);
        fifo.prepareToRead(n, s1, z1, s2, z2);
        std::copy_n(storage.data() + s1, z1, out.data());
        std::copy_n(storage.data() + s2, z2, out.data() + z1);
        fifo.finishedRead(z1 + z2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
} // namespace

BENCHMARK(BM_LockFreeQueue_WriteRead)->Arg(32)->Arg(512);
BENCHMARK(BM_JuceAbstractFifoArray)->Arg(32)->Arg(512);
