/*
 * Times a search of 20000 generated presets in two ways over the same tree. makePresets fills it
 * from a seeded generator, and presets20000 keeps the one copy that both benchmarks read. Each
 * reports presets per second, so the two rates compare directly. The tree is fetched before the
 * timed loop, which leaves its construction out of the results.
 */
#include <benchmark/benchmark.h>

#include "framework/state/PresetSearcher.h"

// Searching the presets tree for a two-word query, as the browser does on every keystroke. Beside it,
// the naive form: every key's text lower-cased and searched with std::string::find.
namespace
{
juce::ValueTree makePresets(int count)
{
    static const char* const words[] {
        "warm", "dark", "bright", "pad", "lead", "bass", "keys", "pluck", "glass", "tape"
    };
    juce::Random random(7);
    juce::ValueTree presets("presets");
    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree entry("Preset");
        const auto w = [&random] { return juce::String(words[random.nextInt(10)]); };
        entry.setProperty("name", "Preset " + juce::String(i) + " " + w(), nullptr);
        entry.setProperty("comments", "A " + w() + " sound for " + w() + " scratching", nullptr);
        entry.setProperty("tags", w() + "," + w(), nullptr);
        // 40 pack names in rotation, so 20000 presets give 500 to each pack.
        entry.setProperty("pack_name", "Pack " + juce::String(i % 40), nullptr);
        presets.appendChild(entry, nullptr);
    }
    return presets;
}

const juce::ValueTree& presets20000()
{
    // Built on the first call and kept for the rest of the process.
    static const auto tree = makePresets(20000);
    return tree;
}

void BM_PresetSearch_TwoWords(benchmark::State& state)
{
    const auto& presets = presets20000();
    const auto terms = InternalPlugin::PresetSearcher::searchTerms("glass tape");
    for (auto _ : state)
        benchmark::DoNotOptimize(InternalPlugin::PresetSearcher::findMatches(presets, terms).size());
    state.SetItemsProcessed(state.iterations() * presets.getNumChildren());
}
BENCHMARK(BM_PresetSearch_TwoWords)->Unit(benchmark::kMillisecond);

void BM_StdStringLowercaseFind_TwoWords(benchmark::State& state)
{
    const auto& presets = presets20000();
    const std::string terms[] { "glass", "tape" };
    for (auto _ : state)
    {
        int found = 0;
        for (const auto& entry : presets)
            for (const auto& key : InternalPlugin::PresetSearcher::searchKeys())
                if (const auto* v = entry.getPropertyPointer(key))
                {
                    // The terms are lower case and find is case-sensitive, so the text has to be
                    // folded first.
                    auto text = v->toString().toLowerCase().toStdString();
                    // Either word is enough. With five random words out of ten per preset, about 1
                    // - 0.8^5 = 67 % of them match.
                    if (text.find(terms[0]) != std::string::npos || text.find(terms[1]) != std::string::npos)
                    {
                        ++found;
                        // Leaves the loop over the keys, so a preset matching in several
                        // properties counts once.
                        break;
                    }
                }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * presets.getNumChildren());
}
BENCHMARK(BM_StdStringLowercaseFind_TwoWords)->Unit(benchmark::kMillisecond);
} // namespace
