// The four-band equaliser and the multiband compressor at 48 and 96 kHz in stereo blocks of 512, each beside
// the nearest juce::dsp equivalent: a tree of three juce::dsp::LinkwitzRileyFilter crossovers at the same
// corners, and that tree followed by three juce::dsp::Compressor. The equaliser's block includes its
// analyser's feed; each band compressor of the multiband also filters its detector through its four-band
// parametric equaliser (on by default), which the JUCE chain has no counterpart for. Counters: nanoseconds
// per sample (of the stereo pair) and the percentage of real time.
#include "effects/dynamics/MultiBandEQ.h"
#include "effects/dynamics/MultibandCompressor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace
{
constexpr int block = 512;

double rateOf(const benchmark::State& state) { return state.range(0) == 0 ? 48000.0 : 96000.0; }

void addCounters(benchmark::State& state, double rate)
{
    using C = benchmark::Counter;
    state.counters["ns_per_sample"] = C(1.0e-9 * block, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["pct_real_time"] = C((double) block / rate / 100.0, C::kIsIterationInvariantRate | C::kInvert);
}

juce::AudioBuffer<float> noise()
{
    juce::AudioBuffer<float> b(2, block);
    juce::Random random(11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            b.setSample(c, i, 0.5f * random.nextFloat() - 0.25f);
    return b;
}

// Three crossovers: the middle one first, then the low one on its low side and the high one on its high side.
struct JuceTree
{
    std::array<juce::dsp::LinkwitzRileyFilter<float>, 3> crossovers;

    void prepare(double rate)
    {
        const float corners[] = { 1264.9f, 200.0f, 8000.0f };
        for (int k = 0; k < 3; ++k)
        {
            crossovers[(size_t) k].prepare({ rate, (juce::uint32) block, 2 });
            crossovers[(size_t) k].setCutoffFrequency(corners[k]);
        }
    }
    // Low, middle (both middle bands) and high into three buffers.
    void split(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& lo, juce::AudioBuffer<float>& mid,
               juce::AudioBuffer<float>& hi)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                float below = 0.0f, above = 0.0f, a = 0.0f, b = 0.0f, d = 0.0f, e = 0.0f;
                crossovers[0].processSample(c, in.getSample(c, i), below, above);
                crossovers[1].processSample(c, below, a, b);
                crossovers[2].processSample(c, above, d, e);
                lo.setSample(c, i, a);
                mid.setSample(c, i, b + d);
                hi.setSample(c, i, e);
            }
    }
};

void BM_FourBandEQ(benchmark::State& state)
{
    const double rate = rateOf(state);
    MultiBandEQProcessor eq;
    eq.setLoadDefaultPreset(false);
    eq.getMidiParam(MultiBandEQProcessor::midIndex)->setParamValue(-6.0f);
    eq.prepareToPlay(rate, block);
    const auto input = noise();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        eq.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, rate);
}
BENCHMARK(BM_FourBandEQ)->ArgNames({ "rate96k" })->Arg(0)->Arg(1);

void BM_JuceLinkwitzRileyTree(benchmark::State& state)
{
    const double rate = rateOf(state);
    JuceTree tree;
    tree.prepare(rate);
    const auto input = noise();
    juce::AudioBuffer<float> buffer(2, block), lo(2, block), mid(2, block), hi(2, block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        tree.split(buffer, lo, mid, hi);
        for (int c = 0; c < 2; ++c)
        {
            buffer.copyFrom(c, 0, lo, c, 0, block);
            buffer.addFrom(c, 0, mid, c, 0, block, 0.5f);
            buffer.addFrom(c, 0, hi, c, 0, block);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, rate);
}
BENCHMARK(BM_JuceLinkwitzRileyTree)->ArgNames({ "rate96k" })->Arg(0)->Arg(1);

void BM_MultibandCompressor(benchmark::State& state)
{
    const double rate = rateOf(state);
    MBandCompressorProcessor mb;
    mb.setLoadDefaultPreset(false);
    // Every band compresses the noise.
    for (int first : { MBandCompressorProcessor::loThresholdIndex, MBandCompressorProcessor::midThresholdIndex,
                       MBandCompressorProcessor::hiThresholdIndex })
        mb.getMidiParam(first + MBandCompressorProcessor::thresholdOffset)->setParamValue(-40.0f);
    mb.prepareToPlay(rate, block);
    const auto input = noise();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        mb.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, rate);
}
BENCHMARK(BM_MultibandCompressor)->ArgNames({ "rate96k" })->Arg(0)->Arg(1);

void BM_JuceCompressorsAfterTree(benchmark::State& state)
{
    const double rate = rateOf(state);
    JuceTree tree;
    tree.prepare(rate);
    std::array<juce::dsp::Compressor<float>, 3> compressors;
    for (auto& c : compressors)
    {
        c.prepare({ rate, (juce::uint32) block, 2 });
        c.setThreshold(-40.0f);
        c.setRatio(2.0f);
        c.setAttack(1.0f);
        c.setRelease(50.0f);
    }
    const auto input = noise();
    juce::AudioBuffer<float> buffer(2, block), lo(2, block), mid(2, block), hi(2, block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        tree.split(buffer, lo, mid, hi);
        juce::AudioBuffer<float>* bands[] = { &lo, &mid, &hi };
        for (int k = 0; k < 3; ++k)
        {
            juce::dsp::AudioBlock<float> b(*bands[k]);
            compressors[(size_t) k].process(juce::dsp::ProcessContextReplacing<float>(b));
        }
        for (int c = 0; c < 2; ++c)
        {
            buffer.copyFrom(c, 0, lo, c, 0, block);
            buffer.addFrom(c, 0, mid, c, 0, block);
            buffer.addFrom(c, 0, hi, c, 0, block);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, rate);
}
BENCHMARK(BM_JuceCompressorsAfterTree)->ArgNames({ "rate96k" })->Arg(0)->Arg(1);
} // namespace
