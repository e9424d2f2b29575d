// The swept filter's block at 48 kHz in blocks of 512 and at 96 kHz in blocks of 1024, stereo: at its
// defaults (the clean 24 dB low-pass) beside two cascaded juce::dsp::StateVariableTPTFilter per channel, and
// with its LFO sweeping Freq beside the same cascade whose cutoff is set on every sample.
#include "effects/dynamics/Swerlin.h"

#include "EffectBenchSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
void BM_Swerlin(benchmark::State& state)
{
    // The setting comes from the state's arguments, while range(1) turns the LFO on.
    const auto s = EffectBench::settingOf(state);
    const bool swept = state.range(1) != 0;
    SwerlinProcessor effect;
    effect.setLoadDefaultPreset(false);
    effect.getSharedData().setDeviceSampleRate(s.rate);
    // The modulation, its link to Freq and the LFO rate are all set up before prepareToPlay, so
    // nothing is configured inside the timed loop.
    if (swept)
    {
        effect.setRunModulation(true);
        auto* lfo = effect.getLFOAutomator();
        lfo->addLink(effect.getMidiParam(SwerlinProcessor::freqIndex), 0.5f);
        effect.getMidiParam(SwerlinProcessor::lfoFreqIndex)->setParamValue(5.0f);
    }
    effect.setRateAndBufferSizeDetails(s.rate, s.block);
    effect.prepareToPlay(s.rate, s.block);
    EffectBench::timeBlocks(state, effect, s);
}
BENCHMARK(BM_Swerlin)->ArgNames({ "rate96k", "lfo" })->ArgsProduct({ { 0, 1 }, { 0, 1 } });

void BM_JuceSvfCascade(benchmark::State& state)
{
    const auto s = EffectBench::settingOf(state);
    const bool perSample = state.range(1) != 0;
    // Each filter is second order (12 dB per octave), so two in series give 24 dB. Each is
    // prepared for two channels and keeps separate state per channel, so one pair serves the
    // stereo block.
    juce::dsp::StateVariableTPTFilter<float> first, second;
    for (auto* f : { &first, &second })
    {
        f->setType(juce::dsp::StateVariableTPTFilterType::lowpass);
        f->setCutoffFrequency(1000.0f);
        f->setResonance(1.0f);
        f->prepare({ s.rate, (juce::uint32) s.block, 2 });
    }
    const auto input = EffectBench::noise(s.block, 3);
    juce::AudioBuffer<float> buffer(2, s.block);
    // The phase lives outside the timed loop so that the sweep runs on across blocks. At 5 Hz and
    // 48 kHz a cycle takes 9600 samples, or 18.75 blocks of 512.
    double phase = 0.0;
    const double step = juce::MathConstants<double>::twoPi * 5.0 / s.rate;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        if (perSample)
        {
            for (int i = 0; i < s.block; ++i)
            {
                // Sweeps two octaves either side of 1000 Hz: the sine at -1 gives 250 Hz, at +1
                // gives 4000 Hz.
                const auto hz = (float) (1000.0 * std::pow(2.0, 2.0 * std::sin(phase)));
                phase += step;
                for (auto* f : { &first, &second })
                    f->setCutoffFrequency(hz);
                // Samples are the outer loop and channels the inner one, so both channels pass
                // through the same cutoff before it moves again.
                for (int c = 0; c < 2; ++c)
                {
                    auto* x = buffer.getWritePointer(c);
                    x[i] = second.processSample(c, first.processSample(c, x[i]));
                }
            }
        }
        else
        {
            juce::dsp::AudioBlock<float> block(buffer);
            juce::dsp::ProcessContextReplacing<float> context(block);
            // The context replaces its input, so the second filter reads what the first has just
            // written to the buffer.
            first.process(context);
            second.process(context);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    EffectBench::addCounters(state, s);
}
BENCHMARK(BM_JuceSvfCascade)->ArgNames({ "rate96k", "perSampleCutoff" })->ArgsProduct({ { 0, 1 }, { 0, 1 } });
} // namespace
