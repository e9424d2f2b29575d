// A master-sized effects chain of four slots holding pass-through instances, one stereo block per
// iteration, beside a plain copy of the same block: the ratio is what the chain's dry copy, slot copies,
// per-slot fades and wet/dry ramps cost.
#include "framework/fx/EffectsHost.h"

#include "../BenchSignals.h"

#include <benchmark/benchmark.h>

namespace
{
class PassThroughInstance : public juce::AudioPluginInstance
{
public:
    PassThroughInstance()
        : juce::AudioPluginInstance(BusesProperties()
                                        .withInput("In", juce::AudioChannelSet::stereo(), true)
                                        .withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {
    }
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Pass"; d.uniqueId = 1; }
    const juce::String getName() const override { return "Pass"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

void BM_EffectsChain_FourPassThroughSlots(benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = static_cast<int>(state.range(0));
    EffectsHost chain;
    for (int i = 0; i < 4; ++i)
        chain.getPluginRef(i)->getEffect()->setPlugin(new PassThroughInstance());
    chain.prepareToPlay(48000.0, blockSize);

    const auto input = stereoNoise(blockSize, 7, -0.5f, 0.5f);
    juce::AudioBuffer<float> block(input);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        chain.applyEffects(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_PlainBufferCopy(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    const auto input = stereoNoise(blockSize, 7, -0.5f, 0.5f);
    juce::AudioBuffer<float> block(input);
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_EffectsChain_FourPassThroughSlots)->Arg(512);
BENCHMARK(BM_PlainBufferCopy)->Arg(512);
