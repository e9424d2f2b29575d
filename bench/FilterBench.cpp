/*
 * Times the creative filter, its separate topologies and comparable juce::dsp filters over
 * identical noise blocks. Each benchmark builds and configures its filter outside the timed loop,
 * then hands runBlocks a callable that processes a stereo block in place. runChannels and
 * TopologyPair::run adapt per-channel and paired processing to that loop, so the figures share the
 * same refill cost and item count. Filter state carries on from one iteration to the next, while
 * the input starts afresh.
 */
#include "dsp/filters/CreativeFilter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// Filters at the internal rate of a 44.1 kHz host, on 512-frame stereo blocks of noise; items are stereo frames.
namespace
{
constexpr double benchRate = 88200.0;
constexpr int benchBlock = 512;

// The fixed seed gives each benchmark the same samples for a given amplitude, so differences in
// time come from the filter and not from its input. One generator fills the first channel and then
// the second, so the two channels carry different noise.
juce::AudioBuffer<float> makeNoise(float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer(2, benchBlock);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < benchBlock; ++i)
            buffer.setSample(ch, i, uniform(random));
    return buffer;
}

// Times one stereo block per iteration. The block is refilled with the same noise each time, so no benchmark
// drifts into silence or denormals.
template <typename ProcessBlock>
void runBlocks(benchmark::State& state, ProcessBlock&& processBlock, float amplitude = 0.5f)
{
    const auto noise = makeNoise(amplitude);
    // A deep copy with its own storage: the filters overwrite work, while noise stays intact as
    // the source of each refill. The block below only points into work, so work must not be
    // resized or destroyed while the loop runs.
    auto work = noise;
    juce::dsp::AudioBlock<float> block(work);
    for (auto _ : state)
    {
        // The refill sits inside the timed loop, so every figure includes the same two channel
        // copies. Without it a filter would be fed its own output from the iteration before.
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom(ch, 0, noise, ch, 0, benchBlock);
        processBlock(block);
        // Makes the buffer observable to the compiler, which could otherwise drop writes whose
        // results are never read.
        benchmark::DoNotOptimize(work.getReadPointer(0));
    }
    // A frame counts once, not once per channel: 1000 iterations report 512000 items. Dividing
    // items per second by the sample rate gives how many times faster than real time the filter
    // runs.
    state.SetItemsProcessed(state.iterations() * benchBlock);
}

// The same with one call per channel, given the channel's index and samples.
template <typename ProcessChannel>
void runChannels(benchmark::State& state, ProcessChannel&& processChannel, float amplitude = 0.5f)
{
    // Both channels are processed within one timed iteration, so the item count set by runBlocks
    // still means stereo frames.
    runBlocks(
        state,
        [&](juce::dsp::AudioBlock<float>& block) {
            for (size_t ch = 0; ch < 2; ++ch)
                processChannel(ch, block.getChannelPointer(ch));
        },
        amplitude);
}

// One topology instance per channel, prepared mono at the rate, set as a low-pass at 1200 Hz by `setUp`, run as
// the creative filter runs a stereo pair.
struct TopologyPair
{
    // The order is create, prepare, then setUp. The callable runs once for each channel, so both
    // instances receive the same settings; it is used only during construction and may capture
    // locals by reference.
    template <typename SetUp>
    TopologyPair(int topology, double rate, SetUp&& setUp)
    {
        for (auto& t : channels)
        {
            t = CreativeFilter::createTopology(topology);
            t->prepare({ rate, (juce::uint32) benchBlock, 1 });
            setUp(*t);
        }
    }

    void run(benchmark::State& state, float amplitude = 0.5f)
    {
        runBlocks(
            state,
            [&](juce::dsp::AudioBlock<float>& block) {
                // One call on the first instance handles both channels, with the second instance
                // passed in to supply the other channel's filter. Both pointers are dereferenced
                // unchecked, so createTopology must have returned an object for the given
                // topology.
                channels[0]->processBlockPair(*channels[1], block.getChannelPointer(0), block.getChannelPointer(1),
                                              benchBlock);
            },
            amplitude);
    }

    std::unique_ptr<FilterTopology> channels[2];
};

// Measures the complete filter, wrapper included. Cutoff, resonance and drive equal those of
// BM_Topology, so the gap between entries with the same topology and slope shows what the wrapper
// adds.
void BM_CreativeFilter(benchmark::State& state, int topology, float slope)
{
    CreativeFilter filter;
    filter.setFilterType(LP);
    filter.setCutoff(1200.0f);
    filter.setResonance(0.707f);
    filter.setDrive(0.0f);
    filter.setOrder(slope);
    filter.prepare({ benchRate, (juce::uint32) benchBlock, 2 });
    filter.switchTopology(topology);
    runBlocks(state, [&](juce::dsp::AudioBlock<float>& block) {
        filter.process(juce::dsp::ProcessContextReplacing<float>(block));
    });
}

// Audio-rate cutoff modulation: new coefficients every sample.
void BM_CreativeFilterModulated(benchmark::State& state, float slope)
{
    // Topology, resonance and drive are left as the filter has them after construction; only the
    // type, the slope and the cutoff curve are given.
    CreativeFilter filter;
    filter.setFilterType(LP);
    filter.setOrder(slope);
    filter.prepare({ benchRate, (juce::uint32) benchBlock, 2 });
    std::vector<float> cutoff((size_t) benchBlock);
    // The cutoff swings between 200 and 1800 Hz with a period of about 126 samples, roughly four
    // cycles per block. The same curve is replayed for each block, so it jumps from about 1324 Hz
    // at the last sample back to 1000 Hz at the first.
    for (size_t i = 0; i < cutoff.size(); ++i)
        cutoff[i] = 1000.0f + 800.0f * std::sin(0.05f * (float) i);

    runBlocks(state, [&](juce::dsp::AudioBlock<float>& block) {
        // The modulation is handed over inside the timed body, so its cost is counted. Only the
        // first buffer is supplied, and cutoff must outlive the loop because a raw pointer is
        // passed.
        filter.setAudioModBuffers(cutoff.data(), nullptr, nullptr, nullptr, benchBlock);
        filter.process(juce::dsp::ProcessContextReplacing<float>(block));
    });
}

// One topology instance per channel, without the wrapper's ramps and fades.
void BM_Topology(benchmark::State& state, int topology, float slope)
{
    TopologyPair pair(topology, benchRate, [&](FilterTopology& t) {
        t.setFilterType(LP);
        t.setFilterParams(1200.0f, 0.707f, 0.0f, slope);
    });
    pair.run(state);
}

// A single two-pole section handling both channels in one object, the plain reference for the
// slope 12 entries at the same cutoff and resonance.
void BM_JuceTptFilter(benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency(1200.0f);
    filter.setResonance(0.707f);
    // Preparing after the setters recomputes the coefficients for benchRate, since the filter
    // assumes a default rate until then.
    filter.prepare({ benchRate, (juce::uint32) benchBlock, 2 });
    runBlocks(state, [&](juce::dsp::AudioBlock<float>& block) {
        filter.process(juce::dsp::ProcessContextReplacing<float>(block));
    });
}

void BM_JuceIirBiquad(benchmark::State& state)
{
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(benchRate, 1200.0f, 0.707f);
    // This JUCE filter is mono, so each channel needs its own object for its state. The
    // coefficients are reference-counted and shared by both.
    juce::dsp::IIR::Filter<float> channels[] = { juce::dsp::IIR::Filter<float>(coefficients),
                                                 juce::dsp::IIR::Filter<float>(coefficients) };
    for (auto& f : channels)
        f.prepare({ benchRate, (juce::uint32) benchBlock, 1 });

    runChannels(state, [&](size_t ch, float* x) {
        // A one-channel view over the caller's samples. It takes the address of the parameter x as
        // its channel list, so it is valid only within this call.
        juce::dsp::AudioBlock<float> channel(&x, 1, (size_t) benchBlock);
        channels[ch].process(juce::dsp::ProcessContextReplacing<float>(channel));
    });
}
//==============================================================================
// The nonlinear characters, one instance pair (stereo) at the rate given as the argument, beside the nearest
// juce::dsp filter at the same rate. Quiet is -60 dBFS noise (the saturators stay linear, the solvers iterate),
// hot is 0 dBFS noise at full drive.
struct Setting
{
    // The member order matters, because the registrations below fill this aggregate by position.
    // The type is kept as an int and cast back to FilterType when applied.
    int topology, filterType;
    // The amplitude is the peak of the noise, so 0.001 is -60 dBFS and 1.0 is 0 dBFS. The order is
    // passed on unchanged, and its scale depends on the topology: 8 for the eight biquad sections,
    // 96 for a slope of 96.
    float resonance, drive, order, amplitude;
};

void BM_TopologyPair(benchmark::State& state, Setting s)
{
    TopologyPair pair(s.topology, (double) state.range(0), [&](FilterTopology& t) {
        t.setFilterType((FilterType) s.filterType);
        t.forceFullUpdate();
        t.setFilterParams(1200.0f, s.resonance, s.drive, s.order);
    });
    pair.run(state, s.amplitude);
}

// JUCE's ladder at a high resonance and drive, the counterpart of the ladders at Res 10 and drive 100.
void BM_JuceLadder(benchmark::State& state)
{
    juce::dsp::LadderFilter<float> ladder;
    ladder.setMode(juce::dsp::LadderFilterMode::LPF24);
    ladder.prepare({ (double) state.range(0), (juce::uint32) benchBlock, 2 });
    ladder.setCutoffFrequencyHz(1200.0f);
    // JUCE takes a resonance from 0 to 1 and a drive of at least 1, so these numbers are not on
    // the scale of the Setting values. The full-scale noise below does match the ladder entries.
    ladder.setResonance(0.9f);
    ladder.setDrive(4.0f);
    runBlocks(
        state,
        [&](juce::dsp::AudioBlock<float>& block) { ladder.process(juce::dsp::ProcessContextReplacing<float>(block)); },
        1.0f);
}

// A cascade of TPT state-variable filters, two poles each, the linear counterpart of a slope.
void BM_JuceTptCascade(benchmark::State& state, int sections)
{
    // Each section adds 12 dB per octave, so 4 sections give 48 and 8 give 96. All share one
    // cutoff and resonance: the cascade matches a slope in work done, not in the exact shape of
    // its response.
    std::vector<juce::dsp::StateVariableTPTFilter<float>> cascade((size_t) sections);
    for (auto& f : cascade)
    {
        f.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
        f.setCutoffFrequency(1200.0f);
        f.setResonance(0.707f);
        f.prepare({ (double) state.range(0), (juce::uint32) benchBlock, 2 });
    }
    runBlocks(state, [&](juce::dsp::AudioBlock<float>& block) {
        for (auto& f : cascade)
            f.process(juce::dsp::ProcessContextReplacing<float>(block));
    });
}

// Eight double-precision biquads in series, the counterpart of the biquad character at eight sections.
void BM_JuceIirDoubleCascade(benchmark::State& state)
{
    auto coefficients = juce::dsp::IIR::Coefficients<double>::makeLowPass((double) state.range(0), 1200.0, 0.707);
    // Two channels of eight filters: the first channel uses 0 to 7 and the second 8 to 15, so
    // section 3 of the second channel is 1 * 8 + 3 = 11. No prepare call is needed, as
    // processSample sizes the state when it meets coefficients of a new order.
    std::array<juce::dsp::IIR::Filter<double>, 16> cascade;
    for (auto& f : cascade)
        f.coefficients = coefficients;
    runChannels(state, [&](size_t ch, float* x) {
        for (int i = 0; i < benchBlock; ++i)
        {
            // The signal stays in double precision through all eight sections and is rounded to
            // float once, at the end.
            double v = x[i];
            for (size_t k = 0; k < 8; ++k)
                v = cascade[ch * 8 + k].processSample(v);
            x[i] = (float) v;
        }
    });
}

// A fractional delay line read with third-order Lagrange interpolation, one per channel, with feedback: the
// counterpart of the combs.
void BM_JuceLagrangeDelay(benchmark::State& state)
{
    const double rate = (double) state.range(0);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line((int) rate);
    line.prepare({ rate, (juce::uint32) benchBlock, 2 });
    // One period of 1200 Hz: 40 samples at 48 kHz and 80 at 96 kHz, far below the one-second
    // maximum given to the line.
    const float delay = (float) rate / 1200.0f;
    runChannels(state, [&](size_t ch, float* x) {
        for (int i = 0; i < benchBlock; ++i)
        {
            // Popping before pushing lets the delayed sample feed the input of the same step. One
            // pop and one push per sample keep the channel's read and write positions in step, and
            // the gain of 0.5 makes the echoes die away (1, 0.5, 0.25).
            const float y = line.popSample((int) ch, delay, true);
            line.pushSample((int) ch, x[i] + 0.5f * y);
            x[i] = y;
        }
    });
}

// The nonlinear characters and their counterparts run at two host rates.
const std::vector<std::vector<int64_t>> bothRates { { 48000, 96000 } };
} // namespace

// Each entry registered with bothRates runs twice, with state.range(0) at 48000 and then 96000.
// The list must be defined above these lines, since registration happens during static
// initialisation, in order of definition.
BENCHMARK(BM_JuceIirDoubleCascade)->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Biquad_EightSections, Setting { BiquadFilterType, LP, 0.707f, 0, 8, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK(BM_JuceLagrangeDelay)->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Comb_Res10, Setting { CombResonatorType, LP, 10, 1, 10, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Metallic_Defaults, Setting { AdvancedCombType, LP, 66, 1, 5, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_JuceTptCascade, FourSections, 4)->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Formant, Setting { FormantFilterType, LP, 5, 0.1f, 1.5f, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Harmonic, Setting { MultiPeakFilterType, BP, 5, 1, 12, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_JuceTptCascade, SixteenSections, 16)->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Mirror_Slope96, Setting { MirrorSVFType, LP, 0.707f, 50, 96, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Metamorph_Slope96, Setting { MetamorphFilterType, LP, 0.707f, 0, 96, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Morph_Slope96, Setting { MorphFilterType, LP, 0.707f, 0, 96, 0.5f })
    ->ArgsProduct(bothRates);

BENCHMARK(BM_JuceLadder)->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, VintageLadder_Res10Drive100, Setting { LadderFilterType, LP, 10, 100, 48, 1.0f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, ModernLadder_Res10Drive100,
                  Setting { ModernLadderFilterType, LP, 10, 100, 48, 1.0f })
    ->ArgsProduct(bothRates);
// The quiet and hot entries differ in both drive and noise level, so the pair brackets the cost
// and does not isolate either influence.
BENCHMARK_CAPTURE(BM_TopologyPair, Analog_Slope96Quiet, Setting { SaturatedSVFType, LP, 0.707f, 25, 96, 0.001f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Analog_Slope96Hot, Setting { SaturatedSVFType, LP, 0.707f, 100, 96, 1.0f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Oberheim_Slope96Quiet, Setting { OberheimFilterType, LP, 0.707f, 0, 96, 0.001f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Oberheim_Slope96Hot, Setting { OberheimFilterType, LP, 0.707f, 100, 96, 1.0f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_JuceTptCascade, EightSections, 8)->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Warm_Slope96, Setting { SaturatedStageSVFType, LP, 0.707f, 25, 96, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_JuceTptCascade, OneSection, 1)->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Warm_Slope12, Setting { SaturatedStageSVFType, LP, 0.707f, 25, 12, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, Korg35, Setting { Korg35FilterType, LP, 0.707f, 50, 12, 0.5f })
    ->ArgsProduct(bothRates);
BENCHMARK_CAPTURE(BM_TopologyPair, SallenKey, Setting { SallenKeyFilterType, LP, 0.707f, 50, 50, 0.5f })
    ->ArgsProduct(bothRates);

// The entries from here on take no rate argument and run at the fixed benchRate.
BENCHMARK(BM_JuceTptFilter);
BENCHMARK(BM_JuceIirBiquad);
BENCHMARK_CAPTURE(BM_CreativeFilter, Svf_LinearSlope12, (int) LinearSVFType, 12.0f);
BENCHMARK_CAPTURE(BM_CreativeFilter, Svf_LinearSlope48, (int) LinearSVFType, 48.0f);
BENCHMARK_CAPTURE(BM_CreativeFilter, Svf_LinearSlope96, (int) LinearSVFType, 96.0f);
BENCHMARK_CAPTURE(BM_CreativeFilterModulated, Svf_LinearSlope12, 12.0f);
BENCHMARK_CAPTURE(BM_CreativeFilterModulated, Svf_LinearSlope48, 48.0f);
BENCHMARK_CAPTURE(BM_Topology, Svf_LinearSlope12, (int) LinearSVFType, 12.0f);
BENCHMARK_CAPTURE(BM_Topology, Svf_LinearSlope48, (int) LinearSVFType, 48.0f);
BENCHMARK_CAPTURE(BM_Topology, Svf_CleanSlope12, (int) CleanSVFType, 12.0f);
BENCHMARK_CAPTURE(BM_Topology, Svf_CleanSlope48, (int) CleanSVFType, 48.0f);
// The last argument reaches setFilterParams as the order; here it is a number of sections, not a
// slope as in the entries above.
BENCHMARK_CAPTURE(BM_Topology, Svf_UnifiedEightSections, (int) UnifiedSVFType, 8.0f);
BENCHMARK_CAPTURE(BM_Topology, Svf_UnifiedTwoSections, (int) UnifiedSVFType, 2.0f);
