// The ten-band equaliser and the curve dynamics at 48 kHz in blocks of 512 and at 96 kHz in blocks of 1024,
// each beside the nearest juce::dsp equivalent. The equaliser's bands are low-passes, so that "slope" sets
// their sections (12 dB per octave each: 12 runs one, 96 eight); its counterpart is as many
// juce::dsp::IIR::Filter low-pass biquads per channel as the bands have sections. The dynamics run beside
// four juce::dsp::LinkwitzRileyFilter sections with a juce::dsp::Compressor. Counters: nanoseconds per sample
// (of the stereo pair) and the percentage of real time.
#include "effects/dynamics/LumetraAP.h"
#include "effects/eq/BalvaneEQAP.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
// Filled by position in settingOf, so the order of the two members matters.
struct Setting
{
    double rate;
    int block;
};

Setting settingOf(const benchmark::State& state)
{
    // Both settings last the same time, 512 / 48000 = 1024 / 96000 = 10.67 ms, so the real-time
    // percentages compare directly across rates.
    return state.range(0) == 0 ? Setting { 48000.0, 512 } : Setting { 96000.0, 1024 };
}

void addCounters(benchmark::State& state, const Setting& s)
{
    using C = benchmark::Counter;
    // An inverted rate is time / (iterations * value). A 512-frame block that takes 10.24 us gives
    // 1.024e-5 / 5.12e-7 = 20, read as nanoseconds.
    state.counters["ns_per_sample"] = C(1.0e-9 * s.block, C::kIsIterationInvariantRate | C::kInvert);
    // Dividing the block's duration by 100 turns the ratio into a percentage: 10.24 us against
    // 10.67 ms reads as about 0.096.
    state.counters["pct_real_time"] = C((double) s.block / s.rate / 100.0, C::kIsIterationInvariantRate | C::kInvert);
}

juce::AudioBuffer<float> noise(int n)
{
    juce::AudioBuffer<float> b(2, n);
    // The fixed seed gives every benchmark here the same samples for a given block size, in both
    // channels' order.
    juce::Random random(11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample(c, i, 0.5f * random.nextFloat() - 0.25f);
    return b;
}

void BM_Balvane(benchmark::State& state)
{
    const auto s = settingOf(state);
    const int bands = (int) state.range(1);
    BalvaneEQAP eq;
    eq.setLoadDefaultPreset(false);
    for (int b = 0; b < eq.getNumBands(); ++b)
    {
        // Both flags are written for every band, so with 4 requested, bands 0 to 3 are on and the
        // rest are explicitly off.
        eq.getBand(b).set = eq.getBand(b).enabled = b < bands;
        eq.setBandType(b, LP);
        const int first = BalvaneEQAP::firstBandParam(b);
        // Corners climb in steps of 100 Hz, from 100 for band 0 to 1000 for band 9.
        eq.getMidiParam(first)->setParamValue(100.0f * (float) (b + 1));
        eq.getMidiParam(first + 3)->setParamValue((float) state.range(2));
    }
    eq.prepareToPlay(s.rate, s.block);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // Processing is in place, so without a fresh copy each pass would filter its own output
        // and the signal would fade away. The copy is timed here and in the comparisons alike.
        buffer.makeCopyOf(input, true);
        eq.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_Balvane)->ArgNames({ "rate96k", "bands", "slope" })->ArgsProduct({ { 0, 1 }, { 4, 10 }, { 12, 96 } });

void BM_JuceIirBiquads(benchmark::State& state)
{
    const auto s = settingOf(state);
    // From here "bands" counts sections: 10 bands at slope 96 become 80. The integer division
    // needs a slope that is a multiple of 12.
    const int bands = (int) state.range(1) * (int) (state.range(2) / 12); // one biquad per section
    // IIR::Filter holds the state of one channel, so each section needs two. Section b, channel c
    // sits at 2 * b + c, e.g. section 3 right at 7.
    std::vector<juce::dsp::IIR::Filter<float>> filters((size_t) (2 * bands));
    for (int b = 0; b < bands; ++b)
        for (int c = 0; c < 2; ++c)
        {
            auto& f = filters[(size_t) (2 * b + c)];
            // Here b counts sections, so the 80th sits at 8000 Hz, still under half of either
            // rate. A biquad costs the same arithmetic at any corner.
            f.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(s.rate, 100.0f * (float) (b + 1), 0.707f);
            // Coming after the coefficients, this sizes the state for second order now instead of
            // inside the timed loop.
            f.prepare({ s.rate, (juce::uint32) s.block, 1 });
        }
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        for (int b = 0; b < bands; ++b)
            for (int c = 0; c < 2; ++c)
            {
                // The context takes its block by non-const reference, so the one-channel view
                // needs a name. It points into buffer, which puts the sections in series.
                auto channel = block.getSingleChannelBlock((size_t) c);
                filters[(size_t) (2 * b + c)].process(juce::dsp::ProcessContextReplacing<float>(channel));
            }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_JuceIirBiquads)
    ->ArgNames({ "rate96k", "bands", "slope" })
    ->ArgsProduct({ { 0, 1 }, { 4, 10 }, { 12, 96 } });

void BM_Lumetra(benchmark::State& state)
{
    const auto s = settingOf(state);
    const bool moving = state.range(1) != 0;
    LumetraAP lumetra;
    lumetra.setLoadDefaultPreset(false);
    // Looked up once, so the timed loop pays for setting the values but not for finding the
    // parameters.
    auto& lo = *lumetra.getMidiParam(LumetraAP::loCrossoverIndex);
    auto& hi = *lumetra.getMidiParam(LumetraAP::hiCrossoverIndex);
    lo.setParamValue(200.0f);
    hi.setParamValue(2000.0f);
    lumetra.prepareToPlay(s.rate, s.block);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    juce::MidiBuffer midi;
    int turn = 0;
    for (auto _ : state)
    {
        // The turn is counted before use: the first block keeps 200 and 2000 Hz, the second jumps
        // to 400 and 4000, the third returns.
        if (moving)
        {
            // A new target every block keeps both ramps moving.
            ++turn;
            lo.setParamValue((turn & 1) != 0 ? 200.0f : 400.0f);
            hi.setParamValue((turn & 1) != 0 ? 2000.0f : 4000.0f);
        }
        buffer.makeCopyOf(input, true);
        lumetra.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_Lumetra)->ArgNames({ "rate96k", "moving" })->ArgsProduct({ { 0, 1 }, { 0, 1 } });

void BM_JuceCrossoversAndCompressor(benchmark::State& state)
{
    const auto s = settingOf(state);
    const juce::dsp::ProcessSpec spec { s.rate, (juce::uint32) s.block, 2 };
    std::array<juce::dsp::LinkwitzRileyFilter<float>, 4> crossovers;
    for (size_t i = 0; i < crossovers.size(); ++i)
    {
        // Must precede the cutoff, which is turned into coefficients using the rate given here.
        crossovers[i].prepare(spec);
        // Index parity picks the type and the half picks the corner: low-pass then high-pass at
        // 200 Hz, then the same pair at 2000 Hz.
        crossovers[i].setType(i % 2 == 0 ? juce::dsp::LinkwitzRileyFilterType::lowpass
                                         : juce::dsp::LinkwitzRileyFilterType::highpass);
        crossovers[i].setCutoffFrequency(i < 2 ? 200.0f : 2000.0f);
    }
    juce::dsp::Compressor<float> compressor;
    compressor.prepare(spec);
    compressor.setThreshold(-20.0f);
    // Above the threshold, 3 dB in gives 1 dB out: a level of -14 dB leaves at -18.
    compressor.setRatio(3.0f);
    const auto input = noise(s.block);
    juce::AudioBuffer<float> buffer(2, s.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        for (auto& f : crossovers)
            f.process(juce::dsp::ProcessContextReplacing<float>(block));
        compressor.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, s);
}
BENCHMARK(BM_JuceCrossoversAndCompressor)->ArgName("rate96k")->Arg(0)->Arg(1);
} // namespace
