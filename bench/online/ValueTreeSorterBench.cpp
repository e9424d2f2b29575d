// Sorting 20000 library nodes by title with ValueTreeSorter (juce::ValueTree::sort) beside
// juce::StringArray::sortNatural of the same titles, the nearest plain equivalent.
#include "online/ValueTreeSorter.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int numNodes = 20000;

// The fixed seed gives both benchmarks the same titles. Only 5000 numbers times 2 endings, 10000
// titles, are possible, so at least half of the 20000 entries are repeats.
juce::StringArray makeTitles()
{
    std::mt19937 random(11);
    juce::StringArray titles;
    for (int i = 0; i < numNodes; ++i)
        titles.add("Loop " + juce::String(random() % 5000) + (random() % 2 == 0 ? " kick" : " Snare"));
    return titles;
}

void BM_ValueTreeSorter_SortByTitle(benchmark::State& state)
{
    const auto titles = makeTitles();
    juce::ValueTree list("Samples");
    for (const auto& title : titles)
        list.appendChild(juce::ValueTree("clip").setProperty("title", title, nullptr), nullptr);
    const ValueTreeSorter sorter("title");

    for (auto _ : state)
    {
        // Sorting works in place, so each iteration needs a fresh unsorted list. createCopy is
        // required because assigning a ValueTree only makes another reference to the same nodes.
        state.PauseTiming();
        auto copy = list.createCopy();
        state.ResumeTiming();
        // No undo manager records the moves, and false lets nodes with equal titles change their
        // relative order.
        copy.sort(sorter, nullptr, false);
        benchmark::DoNotOptimize(copy.getChild(0));
    }
    state.SetItemsProcessed(state.iterations() * numNodes);
}
BENCHMARK(BM_ValueTreeSorter_SortByTitle)->Unit(benchmark::kMillisecond);

void BM_StringArray_SortNatural(benchmark::State& state)
{
    const auto titles = makeTitles();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Unlike a ValueTree, a StringArray really is copied by assignment, so titles stays
        // unsorted.
        auto copy = titles;
        state.ResumeTiming();
        copy.sortNatural();
        benchmark::DoNotOptimize(copy[0]);
    }
    state.SetItemsProcessed(state.iterations() * numNodes);
}
BENCHMARK(BM_StringArray_SortNatural)->Unit(benchmark::kMillisecond);
} // namespace
