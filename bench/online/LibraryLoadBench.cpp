// The Library Reader's pass over generated indexes of 20000 samples and 5000 tracks, from the start of the
// library until it is marked loaded, beside JUCE's own unchecked ValueTree::readFromData of the same bytes.
#include "online/LibraryManager.h"

#include "framework/util/Folders.h"

#include <benchmark/benchmark.h>

namespace
{
juce::MemoryBlock indexOf(const char* type, const char* nodeType, int count)
{
    juce::ValueTree tree(type);
    for (int i = 0; i < count; ++i)
        tree.appendChild(juce::ValueTree(nodeType)
                             .setProperty("title", "Loop " + juce::String(i), nullptr)
                             .setProperty("artist", "Artist " + juce::String(i % 97), nullptr)
                             .setProperty("tempo", 80 + i % 90, nullptr)
                             .setProperty("path", "/music/loops/loop_" + juce::String(i) + ".wav", nullptr),
                         nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

void writeIndexes()
{
    libraryDir().createDirectory();
    for (const auto& [name, node, count] : { std::tuple { "Samples", "clip", 20000 }, { "Tracks", "track", 5000 } })
    {
        const auto data = indexOf(name, node, count);
        libraryDir().getChildFile(name).replaceWithData(data.getData(), data.getSize());
    }
}

void BM_LibraryReader_LoadIndexes(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        writeIndexes(); // the previous library wrote its trees back
        state.ResumeTiming();
        auto library = std::make_unique<LibraryManager>();
        while (! library->loaded)
            juce::Thread::sleep(1);
        state.PauseTiming();
        library.reset(); // the write-back is not part of the load
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LibraryReader_LoadIndexes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ValueTree_ReadFromDataUnchecked(benchmark::State& state)
{
    const auto samples = indexOf("Samples", "clip", 20000), tracks = indexOf("Tracks", "track", 5000);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(juce::ValueTree::readFromData(samples.getData(), samples.getSize()));
        benchmark::DoNotOptimize(juce::ValueTree::readFromData(tracks.getData(), tracks.getSize()));
    }
}
BENCHMARK(BM_ValueTree_ReadFromDataUnchecked)->Unit(benchmark::kMillisecond);
} // namespace
