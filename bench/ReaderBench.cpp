// Variable-speed readers beside JUCE's interpolators and libsamplerate, at the internal rate of a 44100 Hz
// host (88200 Hz), with a speed that changes every block between 0.5 and 1.5. Costs are per output sample
// (items_per_second counts output frames; the live reader's frames are stereo).
//
// The BM_AliasEnergy_* entries run once each, reading at 48000 Hz a tone swept through the band that a read
// at speed 1.5 or 2 must remove (from just above half the output Nyquist frequency over the speed to just
// under the Nyquist frequency): everything that comes out is leakage or alias, and the counter "alias_dB" is
// its energy relative to the tone's.

#include "sampler/LiveResampler.h"
#include "sampler/SimpleResampler.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <random>

namespace
{
constexpr double internalRate = 88200.0;
constexpr int blockSize = 512;
constexpr int sourceLength = 88200 * 8;

const std::vector<float>& sourceSignal()
{
    static const auto signal = [] {
        auto s = Signals::sine(1000.0, internalRate, sourceLength, 0.5);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        for (auto& x : s)
            x += noise(random);
        return s;
    }();
    return signal;
}

// One speed per block, the same sequence for every reader.
struct BlockSpeeds
{
    BlockSpeeds()
    {
        std::mt19937 random(2);
        std::uniform_real_distribution<float> speed(0.5f, 1.5f);
        for (auto& s : values)
            s = speed(random);
    }
    float next() { return values[(index++) % values.size()]; }
    std::array<float, 64> values {};
    size_t index = 0;
};

// Keeps a read position inside the source, leaving room for one block at the fastest speed.
double wrapped(double position) { return position > sourceLength - 4 * blockSize ? 1000.0 : position; }

template <typename ReadBlock>
void runBlocks(benchmark::State& state, ReadBlock readBlock)
{
    BlockSpeeds speeds;
    double position = 1000.0;
    for (auto _ : state)
    {
        position = wrapped(position + readBlock(position, speeds.next()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["s_per_sample"] = benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                       | benchmark::Counter::kInvert);
}

void BM_SimpleResampler_VaryingSpeed(benchmark::State& state)
{
    SimpleResampler reader;
    std::vector<float> out(blockSize);
    juce::Array<float> speedArray;
    speedArray.resize(blockSize);
    runBlocks(state, [&](double position, float speed) {
        juce::FloatVectorOperations::fill(speedArray.getRawDataPointer(), speed, blockSize);
        return reader.resample(out.data(), sourceSignal().data(), sourceLength, (float) position, speedArray, false);
    });
}
BENCHMARK(BM_SimpleResampler_VaryingSpeed);

// The same reads by a reader set up as the sample player's: its stages run only above speed 1, so the
// blocks below it are the bare linear read, as libsamplerate's linear converter's are.
void BM_SimpleResampler_PlayersReader_VaryingSpeed(benchmark::State& state)
{
    SimpleResampler reader;
    reader.setFilterBelowSpeedOne(false);
    std::vector<float> out(blockSize);
    juce::Array<float> speedArray;
    speedArray.resize(blockSize);
    runBlocks(state, [&](double position, float speed) {
        juce::FloatVectorOperations::fill(speedArray.getRawDataPointer(), speed, blockSize);
        return reader.resample(out.data(), sourceSignal().data(), sourceLength, (float) position, speedArray, false);
    });
}
BENCHMARK(BM_SimpleResampler_PlayersReader_VaryingSpeed);

// The player's real load: the speed glides every sample from the last block's speed to the new one.
void BM_SimpleResampler_PerSampleGlide(benchmark::State& state)
{
    SimpleResampler reader;
    std::vector<float> out(blockSize);
    juce::Array<float> speedArray;
    speedArray.resize(blockSize);
    float last = 1.0f;
    runBlocks(state, [&](double position, float speed) {
        for (int n = 0; n < blockSize; ++n)
            speedArray.set(n, last + (speed - last) * (float) n / (float) blockSize);
        last = speed;
        return reader.resample(out.data(), sourceSignal().data(), sourceLength, (float) position, speedArray, false);
    });
}
BENCHMARK(BM_SimpleResampler_PerSampleGlide);

void BM_LiveResampler_VaryingSpeedStereo(benchmark::State& state)
{
    LiveResampler reader;
    reader.prepareToPlay((int) internalRate);
    juce::AudioBuffer<float> source(2, sourceLength), out(2, blockSize);
    for (int c = 0; c < 2; ++c)
        source.copyFrom(c, 0, sourceSignal().data(), sourceLength);
    juce::Array<float> speedArray;
    speedArray.resize(blockSize);
    runBlocks(state, [&](double position, float speed) {
        juce::FloatVectorOperations::fill(speedArray.getRawDataPointer(), speed, blockSize);
        out.clear();
        return (double) reader.resample_Using_Freq_Array(&source, out, speedArray, (float) position) - position;
    });
}
BENCHMARK(BM_LiveResampler_VaryingSpeedStereo);

template <typename Interpolator>
void juceInterpolator(benchmark::State& state)
{
    Interpolator interpolator;
    std::vector<float> out(blockSize);
    runBlocks(state, [&](double position, float speed) {
        return (double) interpolator.process(speed, sourceSignal().data() + (int) position, out.data(), blockSize);
    });
}

void BM_JuceLagrange_VaryingSpeed(benchmark::State& state) { juceInterpolator<juce::Interpolators::Lagrange>(state); }
void BM_JuceWindowedSinc_VaryingSpeed(benchmark::State& state)
{
    juceInterpolator<juce::Interpolators::WindowedSinc>(state);
}
void BM_JuceCatmullRomCubic_VaryingSpeed(benchmark::State& state)
{
    juceInterpolator<juce::Interpolators::CatmullRom>(state);
}
BENCHMARK(BM_JuceLagrange_VaryingSpeed);
BENCHMARK(BM_JuceWindowedSinc_VaryingSpeed);
BENCHMARK(BM_JuceCatmullRomCubic_VaryingSpeed);

void libsamplerate(benchmark::State& state, int converter)
{
    int error = 0;
    SRC_STATE* src = src_new(converter, 1, &error);
    std::vector<float> out(blockSize);
    runBlocks(state, [&](double position, float speed) {
        SRC_DATA data {};
        data.data_in = sourceSignal().data() + (int) position;
        data.input_frames = (long) std::ceil(speed * blockSize) + 64;
        data.data_out = out.data();
        data.output_frames = blockSize;
        data.src_ratio = 1.0 / (double) speed;
        src_process(src, &data);
        return (double) data.input_frames_used;
    });
    src_delete(src);
}

void BM_LibsamplerateSincFastest_VaryingSpeed(benchmark::State& state) { libsamplerate(state, SRC_SINC_FASTEST); }
void BM_LibsamplerateLinear_VaryingSpeed(benchmark::State& state) { libsamplerate(state, SRC_LINEAR); }
BENCHMARK(BM_LibsamplerateSincFastest_VaryingSpeed);
BENCHMARK(BM_LibsamplerateLinear_VaryingSpeed);

//==================================================================================================
// What a read at a speed above 1 lets through of a tone swept across the band it must remove. Argument 0
// is the speed in hundredths.

constexpr double qualityRate = 48000.0;
constexpr int qualityInput = 96000, settle = 2000;

double speedOf(const benchmark::State& state) { return (double) state.range(0) / 100.0; }
int outputLength(double speed) { return (int) ((double) qualityInput / speed) - 64; }

// A sine of amplitude 0.5 whose frequency sweeps exponentially from 1.04 x (Nyquist / speed) to 0.96 x
// Nyquist over the input: at the speed, all of it lies above the output's Nyquist frequency.
std::vector<float> sweptTone(double speed)
{
    const double nyquist = 0.5 * qualityRate, from = 1.04 * nyquist / speed, to = 0.96 * nyquist;
    std::vector<float> tone((size_t) qualityInput);
    double phase = 0.0;
    for (int i = 0; i < qualityInput; ++i)
    {
        const double f = from * std::pow(to / from, (double) i / (double) qualityInput);
        tone[(size_t) i] = (float) (0.5 * std::sin(phase));
        phase += juce::MathConstants<double>::twoPi * f / qualityRate;
    }
    return tone;
}

// The output's energy after its first samples (the filters' start) against the tone's, per sample.
void reportAlias(benchmark::State& state, const std::vector<float>& out)
{
    double energy = 0.0;
    for (size_t i = settle; i < out.size(); ++i)
        energy += (double) out[i] * (double) out[i];
    const double perSample = energy / (double) (out.size() - settle), tonePerSample = 0.125;
    state.counters["alias_dB"] = 10.0 * std::log10(perSample / tonePerSample + 1.0e-30);
}

void BM_AliasEnergy_SimpleResampler(benchmark::State& state)
{
    const double speed = speedOf(state);
    const auto tone = sweptTone(speed);
    std::vector<float> out((size_t) outputLength(speed));
    for (auto _ : state)
    {
        SimpleResampler reader;
        reader.resampleConstantRate(out.data(), tone.data(), qualityInput, 0.0f, (int) out.size(), (float) speed,
                                    false);
    }
    reportAlias(state, out);
}

void BM_AliasEnergy_LiveResampler(benchmark::State& state)
{
    const double speed = speedOf(state);
    const auto tone = sweptTone(speed);
    const int n = outputLength(speed);
    juce::AudioBuffer<float> source(1, qualityInput), out(1, n);
    source.copyFrom(0, 0, tone.data(), qualityInput);
    juce::Array<float> speeds;
    speeds.insertMultiple(0, (float) speed, n);
    for (auto _ : state)
    {
        LiveResampler reader;
        reader.prepareToPlay((int) qualityRate);
        out.clear();
        reader.resample_Using_Freq_Array(&source, out, speeds, 0.0f);
    }
    reportAlias(state, std::vector<float>(out.getReadPointer(0), out.getReadPointer(0) + n));
}

void aliasOfLibsamplerate(benchmark::State& state, int converter)
{
    const double speed = speedOf(state);
    const auto tone = sweptTone(speed);
    std::vector<float> out((size_t) outputLength(speed));
    for (auto _ : state)
    {
        SRC_DATA data {};
        data.data_in = tone.data();
        data.input_frames = qualityInput;
        data.data_out = out.data();
        data.output_frames = (long) out.size();
        data.src_ratio = 1.0 / speed;
        src_simple(&data, converter, 1);
    }
    reportAlias(state, out);
}

void BM_AliasEnergy_LibsamplerateSincFastest(benchmark::State& state) { aliasOfLibsamplerate(state, SRC_SINC_FASTEST); }
void BM_AliasEnergy_LibsamplerateLinear(benchmark::State& state) { aliasOfLibsamplerate(state, SRC_LINEAR); }

BENCHMARK(BM_AliasEnergy_SimpleResampler)->ArgName("speedPercent")->Arg(150)->Arg(200)->Iterations(1);
BENCHMARK(BM_AliasEnergy_LiveResampler)->ArgName("speedPercent")->Arg(150)->Arg(200)->Iterations(1);
BENCHMARK(BM_AliasEnergy_LibsamplerateSincFastest)->ArgName("speedPercent")->Arg(150)->Arg(200)->Iterations(1);
BENCHMARK(BM_AliasEnergy_LibsamplerateLinear)->ArgName("speedPercent")->Arg(150)->Arg(200)->Iterations(1);
} // namespace
