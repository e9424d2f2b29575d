// The compressor at 48 and 96 kHz in 512-frame stereo blocks beside juce::dsp::Compressor, its nearest
// equivalent (a peak ballistics filter and a hard knee): the plain setting (no lookahead, RMS, no link), and
// the costlier paths: 10 ms lookahead with peak detection and full link, mid/side, and a sidechain block of
// four channels. Counter: nanoseconds per frame (one stereo pair).
#include "effects/dynamics/Compressor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr int blockSize = 512;

double rateOf(const benchmark::State& state) { return state.range(0) == 0 ? 48000.0 : 96000.0; }

void addCounters(benchmark::State& state)
{
    using C = benchmark::Counter;
    state.counters["ns_per_frame"] = C(1.0e-9 * blockSize, C::kIsIterationInvariantRate | C::kInvert);
}

juce::AudioBuffer<float> noise(int channels, int n)
{
    juce::AudioBuffer<float> b(channels, n);
    juce::Random random(21);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample(c, i, 0.5f * random.nextFloat() - 0.25f);
    return b;
}

enum Setting
{
    plain,
    lookaheadPeakLinked,
    midSide,
    sidechain
};

void BM_Compressor(benchmark::State& state)
{
    using P = CompressorProcessor;
    const double rate = rateOf(state);
    const auto setting = (Setting) state.range(1);
    CompressorProcessor comp;
    comp.setLoadDefaultPreset(false);
    const auto set = [&](int index, float v) { comp.getMidiParam(index)->setParamValue(v); };
    set(P::thresholdIndex, -20.0f);
    set(P::ratioIndex, 0.75f);
    set(P::kneeIndex, 0.0f);
    set(P::enableEqIndex, 0.0f);
    if (setting == lookaheadPeakLinked)
    {
        set(P::lookaheadIndex, 10.0f);
        set(P::usePeakIndex, 1.0f);
        set(P::stereoLinkIndex, 100.0f);
    }
    comp.useMidSideMode = setting == midSide;
    if (setting == sidechain)
        set(P::sidechainIndex, 1.0f);
    comp.prepareToPlay(rate, blockSize);

    const int channels = setting == sidechain ? 4 : 2;
    const auto input = noise(channels, blockSize);
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        comp.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state);
}
BENCHMARK(BM_Compressor)->ArgNames({ "rate96k", "setting" })->ArgsProduct({ { 0, 1 }, { 0, 1, 2, 3 } });

void BM_JuceCompressor(benchmark::State& state)
{
    const double rate = rateOf(state);
    juce::dsp::Compressor<float> comp;
    comp.setThreshold(-20.0f);
    comp.setRatio(4.0f);
    comp.setAttack(1.0f);
    comp.setRelease(50.0f);
    comp.prepare({ rate, (juce::uint32) blockSize, 2 });
    const auto input = noise(2, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        comp.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state);
}
BENCHMARK(BM_JuceCompressor)->ArgNames({ "rate96k" })->Arg(0)->Arg(1);
} // namespace
