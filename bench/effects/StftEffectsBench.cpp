// The stereo widener, the vocoder and the ring modulator at 96 kHz with the FFT size N (512, 1024, 2048) set
// by the block, beside an identity STFT of two channels built from juce::dsp::FFT at the same N and hop
// N/4 (Hann in and out), and, for the ring modulator, juce::dsp::Oscillator times the input. Counters:
// nanoseconds per sample and the percentage of real time one block takes.
#include "effects/ringmod/RingModProcessor.h"
#include "effects/stereo/StereoizerProcessor.h"
#include "effects/vocoder/Vocoder.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace
{
// Each run in this file uses this one rate, so only N changes the real-time budget: a block of
// 1024 lasts 1024 / 96000 s, about 10.7 ms.
constexpr double rate = 96000.0;

void addCounters(benchmark::State& state, int block) { EffectBench::addCounters(state, { rate, block }); }

// Takes the block length, which is also N, from the first benchmark argument. setUp runs before
// prepareToPlay, so the effect is prepared with its final parameters, and the default preset is
// switched off first so that the values set here are the ones in force.
template <typename Effect, typename SetUp>
void runEffect(benchmark::State& state, SetUp&& setUp)
{
    const int block = (int) state.range(0);
    Effect effect;
    effect.setLoadDefaultPreset(false);
    setUp(effect);
    effect.prepareToPlay(rate, block);
    const auto input = EffectBench::noise(block, 5);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // The effect works in place, so the noise is copied back each time; otherwise every block
        // would be fed the previous output. The copy is inside the timed loop here and in the JUCE
        // baselines alike.
        buffer.makeCopyOf(input, true);
        effect.processBlock_internal(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, block);
}

void BM_Stereoizer(benchmark::State& state)
{
    runEffect<StereoizerProcessor>(state, [](StereoizerProcessor& w) {
        w.getMidiParam(StereoizerProcessor::widthIndex)->setParamValue(1.0f);
        w.getMidiParam(StereoizerProcessor::minFreqIndex)->setParamValue(200.0f);
        w.getMidiParam(StereoizerProcessor::maxFreqIndex)->setParamValue(8000.0f);
    });
}
// Shift 0 takes alterFFT's copying path, 7 semitones its shifting path.
void BM_Vocoder(benchmark::State& state)
{
    const auto semitones = (float) state.range(1);
    runEffect<Vocoder>(state, [=](Vocoder& v) { v.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(semitones); });
}
// The spectral change alone, once per channel and hop, per sample of the block.
void BM_VocoderAlterFFT(benchmark::State& state)
{
    const int block = (int) state.range(0);
    Vocoder v;
    v.setLoadDefaultPreset(false);
    v.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(7.0f);
    v.prepareToPlay(rate, block);
    juce::Array<std::complex<float>> spectrum;
    spectrum.resize(block);
    juce::Random random(3);
    for (auto& x : spectrum)
        x = { random.nextFloat() - 0.5f, random.nextFloat() - 0.5f };
    // Four hops of N/4 make up one block of N samples, so an iteration makes 4 * 2 = 8 calls. That
    // lets addCounters divide by the same block length as in the whole-effect runs.
    for (auto _ : state)
        for (int hop = 0; hop < 4; ++hop)
            for (int channel = 0; channel < 2; ++channel)
                v.alterFFT(spectrum, channel);
    addCounters(state, block);
}
void BM_RingMod(benchmark::State& state)
{
    const bool sections = state.range(1) != 0;
    runEffect<RingModProcessor>(state, [=](RingModProcessor& r) {
        // The three sections are switched together: the second argument gives either the ring
        // modulator with all of them on or with all of them off.
        for (int i : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex,
                       RingModProcessor::stereoEnableIndex })
            r.getMidiParam(i)->setParamValue(sections ? 1.0f : 0.0f);
    });
}
BENCHMARK(BM_Stereoizer)->ArgName("N")->Arg(512)->Arg(1024)->Arg(2048);
// The product gives six runs, each N with shift 0 and shift 7; the order of the lists must match
// range(0) and range(1) in the function.
BENCHMARK(BM_Vocoder)->ArgNames({ "N", "semis" })->ArgsProduct({ { 512, 1024, 2048 }, { 0, 7 } });
BENCHMARK(BM_VocoderAlterFFT)->ArgName("N")->Arg(512)->Arg(1024)->Arg(2048);
BENCHMARK(BM_RingMod)->ArgNames({ "N", "sections" })->ArgsProduct({ { 512, 1024, 2048 }, { 0, 1 } });

// Two channels through forward and inverse real FFTs with Hann windows, hop N/4, overlap-added.
void BM_JuceIdentityStft(benchmark::State& state)
{
    const int N = (int) state.range(0), H = N / 4;
    // juce::dsp::FFT takes the order, not the length: 512 gives 9. N therefore has to be a power
    // of two.
    juce::dsp::FFT fft((int) std::log2(N));
    // The real-only transforms work in place on interleaved complex data and need 2 * N floats,
    // hence the double-length frame.
    std::vector<float> window((size_t) N), frame(2 * (size_t) N), fifo((size_t) N), acc((size_t) N);
    // Dividing by N rather than N - 1 makes the Hann window periodic. Applied twice at hop N/4,
    // its squares add up to a constant 1.5, so the overlap-add has no ripple.
    for (int i = 0; i < N; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / N));
    const auto input = EffectBench::noise(N, 5);
    juce::AudioBuffer<float> buffer(2, N);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        for (int c = 0; c < 2; ++c)
        {
            float* x = buffer.getWritePointer(c);
            for (int hop = 0; hop < N / H; ++hop)
            {
                // Slides the history left by one hop and appends the new samples: for N = 512, 384
                // old samples stay and 128 come in. Copying forwards is valid on this overlap
                // because the destination starts before the source.
                std::copy(fifo.begin() + H, fifo.end(), fifo.begin());
                std::copy_n(x + hop * H, H, fifo.end() - H);
                for (int i = 0; i < N; ++i)
                    frame[(size_t) i] = fifo[(size_t) i] * window[(size_t) i];
                // With true, only the non-negative frequencies are computed, which is all the
                // real-only inverse needs.
                fft.performRealOnlyForwardTransform(frame.data(), true);
                fft.performRealOnlyInverseTransform(frame.data());
                for (int i = 0; i < N; ++i)
                    acc[(size_t) i] += frame[(size_t) i] * window[(size_t) i];
                // The first H sums have now received their last overlapping frame and can go out.
                // They may overwrite this hop of x because it was already copied into fifo above.
                std::copy_n(acc.begin(), H, x + hop * H);
                std::copy(acc.begin() + H, acc.end(), acc.begin());
                // The freed tail must be zero, since the next frame is added to it.
                std::fill(acc.end() - H, acc.end(), 0.0f);
            }
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, N);
}
BENCHMARK(BM_JuceIdentityStft)->ArgName("N")->Arg(512)->Arg(1024)->Arg(2048);

void BM_JuceOscillatorTimesInput(benchmark::State& state)
{
    const int block = (int) state.range(0);
    juce::dsp::Oscillator<float> carrier([](float x) { return std::sin(x); }, 128);
    carrier.prepare({ rate, (juce::uint32) block, 1 });
    carrier.setFrequency(128.0f);
    const auto input = EffectBench::noise(block, 5);
    juce::AudioBuffer<float> buffer(2, block);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        float* l = buffer.getWritePointer(0);
        float* r = buffer.getWritePointer(1);
        for (int i = 0; i < block; ++i)
        {
            // processSample adds its argument to the oscillator's output, so 0 yields the bare
            // carrier. It is called once per sample and shared by both channels; a second call
            // would advance the phase twice.
            const float m = 2.0f * carrier.processSample(0.0f);
            l[i] *= m;
            r[i] *= m;
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addCounters(state, block);
}
BENCHMARK(BM_JuceOscillatorTimesInput)->ArgName("N")->Arg(512)->Arg(1024)->Arg(2048);
} // namespace
