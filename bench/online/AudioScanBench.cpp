// A whole rescan of 5000 and of 10000 generated short WAV files, from the request until the scanner has
// ended: the time per file should stay flat as the library grows (entries are found through a map).
#include "online/LibraryManager.h"

#include "framework/util/Folders.h"

#include <benchmark/benchmark.h>

namespace
{
juce::File folderOf(int count)
{
    const auto folder = appDir().getChildFile("ScanBench").getChildFile(juce::String(count));
    if (folder.isDirectory())
        return folder;
    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> silence(1, 80);
    silence.clear();
    for (int i = 0; i < count; ++i)
    {
        // A hundred files a folder, one artist each, as a sample collection is laid out.
        const auto file =
            folder.getChildFile("Artist " + juce::String(i / 100)).getChildFile("loop " + juce::String(i) + ".wav");
        file.getParentDirectory().createDirectory();
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 8000.0, 1, 16, {}, 0));
        if (writer == nullptr)
            continue;
        stream.release();
        writer->writeFromAudioSampleBuffer(silence, 0, silence.getNumSamples());
    }
    return folder;
}

void BM_AudioScanner_Rescan(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const auto folder = folderOf(count);
    LibraryManager library;
    while (! library.loaded || library.isScanning())
        juce::Thread::sleep(1);

    for (auto _ : state)
    {
        library.rescanLibrary(juce::FileSearchPath(folder.getFullPathName()));
        while (library.isScanning())
            juce::Thread::sleep(1);
    }
    state.counters["samples"] = library.samples.getNumChildren();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AudioScanner_Rescan)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A second scan of the same 10000 files: every file is found again among the entries.
void BM_AudioScanner_ScanAgain(benchmark::State& state)
{
    const auto folder = folderOf(10000);
    LibraryManager library;
    library.rescanLibrary(juce::FileSearchPath(folder.getFullPathName()));
    while (! library.loaded || library.isScanning())
        juce::Thread::sleep(1);

    auto dir = folder;
    for (auto _ : state)
    {
        library.scanDirectory(dir);
        while (library.isScanning())
            juce::Thread::sleep(1);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AudioScanner_ScanAgain)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
