// The distortion effects at 96 kHz in blocks of 1024, stereo: one Chebyshev shaper beside JUCE's four-times
// polyphase IIR oversampler around juce::dsp::WaveShaper; the overdrive with no, one and four harmonics (its
// harmonics share one oversampler) beside that same oversampled shaper, and beside the nearest whole chain
// JUCE offers: the oversampled shaper, a 5 Hz juce::dsp::IIR high-pass, a tree of three
// juce::dsp::LinkwitzRileyFilter crossovers at the equaliser's corners with four band gains, and a
// juce::dsp::Compressor (the overdrive's compressor also filters its detector through a four-band equaliser,
// which that chain has no counterpart for); and the filtered distortion beside 31 juce::dsp::IIR peak biquads
// and std::tanh.
#include "effects/distortion/ChebyshevWaveShaper.h"
#include "effects/distortion/OverdriveProcessor.h"
#include "effects/distortion/ZindoraProcessor.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace
{
// One block lasts 1024 / 96000 s, about 10.7 ms. All the benchmarks below take their rate and
// block size from here, so a change moves both sides of each comparison together.
constexpr EffectBench::Setting at96k { 96000.0, 1024 };

void BM_ChebyshevShaper(benchmark::State& state)
{
    ChebyshevWaveShaper shaper;
    shaper.prepareToPlay((int) at96k.rate, at96k.block);
    // Order 3 pairs with the cubic in the JUCE benchmarks: x(4x² - 3) is the third Chebyshev
    // polynomial, 4x³ - 3x.
    shaper.setOrder(3);
    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    for (auto _ : state)
    {
        // The shaper works in place, so without a fresh copy it would be fed its own output. The
        // copy is inside the timed loop here and in the JUCE loops below, so it weighs on both
        // sides; passing true lets the buffer keep its allocation.
        buffer.makeCopyOf(input, true);
        shaper.processBlock(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_ChebyshevShaper);

void BM_JuceOversampledWaveShaper(benchmark::State& state)
{
    // The second argument is an exponent: 2 stages of doubling give 4 times the rate, so 1024
    // frames at 96 kHz become 4096 at 384 kHz.
    juce::dsp::Oversampling<float> oversampler(2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    // Allocates the oversampled buffers for the largest block. It has to come before the first
    // processSamplesUp, and here it also stays out of the timing.
    oversampler.initProcessing((size_t) at96k.block);
    // The lambda captures nothing, so it converts to the plain function pointer the shaper stores.
    // An input of 0.5 gives 0.5 * (1 - 3) = -1.
    juce::dsp::WaveShaper<float, float (*)(float)> shaper { [](float x) { return x * (4.0f * x * x - 3.0f); } };
    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        // The returned block views the oversampler's own storage. Shaping it in place is what
        // hands the result to processSamplesDown, which filters that storage back into the buffer.
        auto up = oversampler.processSamplesUp(block);
        shaper.process(juce::dsp::ProcessContextReplacing<float>(up));
        oversampler.processSamplesDown(block);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_JuceOversampledWaveShaper);

void BM_Overdrive(benchmark::State& state)
{
    OverdriveProcessor effect;
    effect.getEnabledParam().setParamValue(1.0f);
    effect.getMidiParam(OverdriveProcessor::fattenIndex)->setParamValue(25.0f);
    // Relies on the harmonics' parameters having consecutive indices from distBIndex. An argument
    // of 0 leaves them all at their defaults; 4 sets distBIndex to distBIndex + 3.
    for (int h = 0; h < (int) state.range(0); ++h)
        effect.getMidiParam(OverdriveProcessor::distBIndex + h)->setParamValue(50.0f);
    EffectBench::runBlocks(state, effect, at96k);
}
BENCHMARK(BM_Overdrive)->ArgNames({ "harmonics" })->Arg(0)->Arg(1)->Arg(4);

void BM_JuceOversampledShaperEqAndCompressor(benchmark::State& state)
{
    const juce::dsp::ProcessSpec spec { at96k.rate, (juce::uint32) at96k.block, 2 };
    juce::dsp::Oversampling<float> oversampler(2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    oversampler.initProcessing((size_t) at96k.block);
    juce::dsp::WaveShaper<float, float (*)(float)> shaper { [](float x) { return x * (4.0f * x * x - 3.0f); } };
    // The duplicator runs one mono filter per channel on a shared state object. The coefficients
    // are therefore assigned into that object rather than replacing the pointer.
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> highPass;
    *highPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass(at96k.rate, 5.0f);
    highPass.prepare(spec);
    std::array<juce::dsp::LinkwitzRileyFilter<float>, 3> crossovers;
    // In tree order, not ascending: the first crossover splits at 1264.9 Hz, the geometric mean of
    // 200 and 8000, and the other two split its low and high halves.
    const float corners[] = { 1264.9f, 200.0f, 8000.0f };
    for (size_t k = 0; k < crossovers.size(); ++k)
    {
        crossovers[k].prepare(spec);
        crossovers[k].setCutoffFrequency(corners[k]);
    }
    // Linear gains, from the lowest band to the highest.
    const float gains[] = { 1.0f, 0.8f, 1.1f, 0.9f };
    juce::dsp::Compressor<float> compressor;
    compressor.prepare(spec);
    compressor.setThreshold(-15.0f);
    compressor.setRatio(2.0f);
    compressor.setAttack(15.0f);
    compressor.setRelease(350.0f);

    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        auto up = oversampler.processSamplesUp(block);
        shaper.process(juce::dsp::ProcessContextReplacing<float>(up));
        oversampler.processSamplesDown(block);
        highPass.process(juce::dsp::ProcessContextReplacing<float>(block));
        for (int c = 0; c < 2; ++c)
        {
            float* x = buffer.getWritePointer(c);
            for (int i = 0; i < at96k.block; ++i)
            {
                float below = 0.0f, above = 0.0f, lo = 0.0f, mid = 0.0f, midHi = 0.0f, hi = 0.0f;
                // The low output feeds the 200 Hz split and the high output the 8 kHz one, giving
                // bands below 200, 200 to 1264.9, 1264.9 to 8000 and above 8000 Hz. The filters
                // keep separate state per channel, hence the index c.
                crossovers[0].processSample(c, x[i], below, above);
                crossovers[1].processSample(c, below, lo, mid);
                crossovers[2].processSample(c, above, midHi, hi);
                x[i] = gains[0] * lo + gains[1] * mid + gains[2] * midHi + gains[3] * hi;
            }
        }
        // The block still views the buffer, so the compressor receives the recombined bands.
        compressor.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_JuceOversampledShaperEqAndCompressor);

void BM_Zindora(benchmark::State& state)
{
    ZindoraProcessor effect;
    effect.getMidiParam(ZindoraProcessor::limitIndex)->setParamValue(1.0f);
    EffectBench::runBlocks(state, effect, at96k);
}
BENCHMARK(BM_Zindora);

void BM_JucePeakBiquadsAndTanh(benchmark::State& state)
{
    constexpr int bands = 31;
    std::array<std::array<juce::dsp::IIR::Filter<float>, bands>, 2> filters;
    for (int k = 0; k < bands; ++k)
    {
        // Centres spaced evenly in log frequency over 20 Hz to 20 kHz, half a step in from either
        // end: k = 0 gives about 22.4 Hz, k = 15 gives 632 Hz and k = 30 about 17.9 kHz.
        const double hz = 20.0 * std::pow(1000.0, (k + 0.5) / bands);
        auto coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter(at96k.rate, hz, 0.7f, 1.2f);
        for (auto& channel : filters)
        {
            // Both channels point at the same coefficients, while each filter keeps its own
            // history.
            channel[(size_t) k].coefficients = coefficients;
            // Sizes and clears the filter's state for the coefficients just assigned, so this must
            // follow the assignment; doing it here keeps the allocation out of the timed loop.
            channel[(size_t) k].reset();
        }
    }
    const auto input = EffectBench::noise(at96k.block, 3);
    juce::AudioBuffer<float> buffer(2, at96k.block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        for (int c = 0; c < 2; ++c)
        {
            float* x = buffer.getWritePointer(c);
            // The bands run in series: each takes the whole block before the next one starts, so a
            // band filters the output of those before it.
            for (auto& f : filters[(size_t) c])
                for (int i = 0; i < at96k.block; ++i)
                    x[i] = f.processSample(x[i]);
            for (int i = 0; i < at96k.block; ++i)
                x[i] = std::tanh(x[i]);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, at96k);
}
BENCHMARK(BM_JucePeakBiquadsAndTanh);
} // namespace
