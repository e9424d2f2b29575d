// AudioNode::processAudio (ramped stereo gain with pan law, both meters and a display queue) beside
// juce::dsp::Gain with a ramp followed by juce::dsp::Panner, on the same stereo block at the master's
// internal rate (88200 Hz for a 44100 Hz host).
#include "framework/nodes/AudioNode.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double internalRate = 88200.0;

void BM_AudioNode_ProcessAudio(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    juce::SharedResourcePointer<MySharedData> shared;
    shared->setInternalSampleRate(static_cast<float>(internalRate));
    shared->setInternalBlockSize(blockSize);

    AudioNode node("out");
    node.getOutputLevel(0); // meters on, as with a level display open
    auto queue = node.getLockFreeQueue(0);
    node.pan.setParamValue(30.0f);
    node.volume.setParamValue(-3.0f);

    const auto input = Signals::stereoNoise(blockSize, 3, -0.5f, 0.5f);
    juce::AudioBuffer<float> block(input);
    std::vector<float> drained(1024);
    int count = 0;
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        // Moving the volume now and then keeps a ramp in the measurement.
        if (++count % 64 == 0)
            node.volume.setParamValue(count % 128 == 0 ? -3.0f : -6.0f);
        node.processAudio(block);
        queue->readFrom(drained.data(), 1024);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_JuceDspGainAndPanner(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    const juce::dsp::ProcessSpec spec { internalRate, static_cast<juce::uint32>(blockSize), 2 };
    juce::dsp::Gain<float> gain;
    gain.prepare(spec);
    gain.setRampDurationSeconds(0.1);
    gain.setGainDecibels(-3.0f);
    juce::dsp::Panner<float> panner;
    panner.prepare(spec);
    panner.setRule(juce::dsp::PannerRule::balanced);
    panner.setPan(0.3f);

    const auto input = Signals::stereoNoise(blockSize, 3, -0.5f, 0.5f);
    juce::AudioBuffer<float> block(input);
    int count = 0;
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        if (++count % 64 == 0)
            gain.setGainDecibels(count % 128 == 0 ? -3.0f : -6.0f);
        juce::dsp::AudioBlock<float> audio(block);
        const juce::dsp::ProcessContextReplacing<float> context(audio);
        gain.process(context);
        panner.process(context);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_AudioNode_ProcessAudio)->Arg(1024)->Arg(128);
BENCHMARK(BM_JuceDspGainAndPanner)->Arg(1024)->Arg(128);
