// Per-sample cost of the wavetable oscillators at the internal rate of a 44100 Hz host, beside JUCE's
// table-lookup oscillator with a 2048-point table.
#include "modulation/oscillators/WaveGenerator.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double sampleRate = 88200.0;
constexpr double frequency = 440.0;
constexpr int blockSize = 512;

// Builds the grid for a wave type on first request and returns the cached one afterwards. The
// library may call a benchmark function several times while choosing its iteration count, so this
// avoids rebuilding. The returned reference stays valid as further types are added, because
// std::map does not move its elements.
const std::shared_ptr<WavetableGrid>& benchGrid(int waveType)
{
    static std::map<int, std::shared_ptr<WavetableGrid>> grids;
    auto& grid = grids[waveType];
    if (grid == nullptr)
    {
        grid = std::make_shared<WavetableGrid>();
        WavetableManager::buildAlgorithmicGrid(*grid, waveType);
        // Set only once the tables are filled.
        grid->ready = true;
    }
    return grid;
}

void BM_WaveGenerator_GetValueAt(benchmark::State& state)
{
    WaveGenerator generator;
    generator.setSkew((float) state.range(0) / 100.0f); // a skew costs one cosine per sample
    const auto grid = benchGrid(WaveGenerator::fallingSaw);
    // The phase step in radians, about 0.0313 per sample. It is far below a full turn, so a single
    // subtraction is enough to wrap the phase.
    const float delta = (float) (juce::MathConstants<double>::twoPi * frequency / sampleRate);
    float phase = 0.0f, sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            sum += generator.getValueAt(grid.get(), phase, 1.0f);
            phase += delta;
            if (phase >= juce::MathConstants<float>::twoPi)
                phase -= juce::MathConstants<float>::twoPi;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_WaveGenerator_GetValueAt)->ArgName("skewPercent")->Arg(0)->Arg(30);

void BM_UnifiedOscillator_Voices(benchmark::State& state)
{
    const int voiceCount = (int) state.range(0);
    UnifiedOscillator oscillator;
    oscillator.setGrid(benchGrid(WaveGenerator::fallingSaw));
    oscillator.prepare(blockSize, voiceCount);

    std::vector<UnisonVoiceParams> voices((size_t) voiceCount);
    std::vector<UnisonOscillatorState> states((size_t) voiceCount);
    for (int v = 0; v < voiceCount; ++v)
    {
        // The integer division centres the spread: 8 voices run from 0.992 to 1.006, and a single
        // voice gets exactly 1.
        voices[(size_t) v].detune = 1.0f + 0.002f * (float) (v - voiceCount / 2);
        // Spreads the voices evenly from -1 to 1. A lone voice sits at 0, which also avoids
        // dividing by zero.
        voices[(size_t) v].pan = voiceCount > 1 ? -1.0f + 2.0f * (float) v / (float) (voiceCount - 1) : 0.0f;
    }

    UnisonRenderContext context;
    context.voiceCount = voiceCount;
    // The context borrows both arrays, so the vectors must outlive the loop and keep their size.
    context.voices = voices.data();
    context.states = states.data();
    context.increment = WavetableManager::samplesPerRow * frequency / sampleRate;
    context.incrementFloat = (float) context.increment;
    // The argument is in hundredths: 100 gives 1.0 and 237 gives 2.37.
    context.syncRatio = (float) state.range(1) / 100.0f;

    juce::AudioBuffer<float> buffer(2, blockSize);
    for (auto _ : state)
    {
        buffer.clear();
        oscillator.getNextBlock(buffer, context);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // Counts frames whatever the number of voices, so the cost of one voice is the time per item
    // divided by voiceCount.
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_UnifiedOscillator_Voices)
    ->ArgNames({ "voices", "syncRatioPercent" })
    ->Args({ 1, 100 })
    ->Args({ 8, 100 })
    ->Args({ 16, 100 })
    ->Args({ 1, 237 })
    ->Args({ 8, 237 });

void runJuceOscillator(benchmark::State& state, const std::function<float(float)>& shape)
{
    juce::dsp::Oscillator<float> oscillator(shape, 2048);
    oscillator.prepare({ sampleRate, (juce::uint32) blockSize, 2 });
    // Passing true applies the frequency at once instead of ramping to it.
    oscillator.setFrequency((float) frequency, true);

    juce::AudioBuffer<float> buffer(2, blockSize);
    for (auto _ : state)
    {
        // JUCE's oscillator adds to its input, so an uncleared buffer would accumulate from block
        // to block.
        buffer.clear();
        juce::dsp::AudioBlock<float> block(buffer);
        oscillator.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_JuceOscillator_SineTable2048(benchmark::State& state)
{
    runJuceOscillator(state, [](float x) { return std::sin(x); });
}
BENCHMARK(BM_JuceOscillator_SineTable2048);

void BM_JuceOscillator_SawTable2048(benchmark::State& state)
{
    // Maps -pi to pi onto -1 to 1, a plain ramp without band limiting.
    runJuceOscillator(state, [](float x) { return x / juce::MathConstants<float>::pi; });
}
BENCHMARK(BM_JuceOscillator_SawTable2048);
} // namespace
