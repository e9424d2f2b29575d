/*
 * Runs four Google Benchmark cases in two pairs, and both sides of a pair draw the same value
 * sequence from nextHostValue, starting at 0. The parameter pair shares one range, 20 to 20000
 * with skew 0.3, and reads the value back after each write. The curve pair gets new values at 100
 * and 700 in each block and counts samples as items, so its rates are per sample.
 */
#include "framework/params/MidiParam.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Parameter writes as the audio thread makes them (host automation, learnt MIDI), against JUCE's own
// float parameter; and the per-sample automation curve of one block at the internal rate (a 512-sample
// host block at 44100 Hz is 1024 samples at 88200 Hz), against a JUCE smoothed-value ramp.
namespace
{
constexpr int internalBlock = 1024;
constexpr int internalRate = 88200;

// The caller owns v, which stays within 0 to 1 as a normalised parameter needs. From 0, step 72
// gives about 0.9864; step 73 reaches 1.0001 and wraps to about 0.0001.
float nextHostValue(float& v)
{
    v += 0.0137f;
    if (v > 1.0f)
        v -= 1.0f;
    return v;
}
} // namespace

static void BM_MidiParam_UpdateValue(benchmark::State& state)
{
    MidiParam param("Cutoff", juce::NormalisableRange<float>(20.0f, 20000.0f, 0.0f, 0.3f));
    float v = 0.0f;
    for (auto _ : state)
    {
        param.updateValue(nextHostValue(v), false, 0.0);
        benchmark::DoNotOptimize(param.getParamValue());
    }
}
BENCHMARK(BM_MidiParam_UpdateValue);

static void BM_JuceAudioParameterFloat_SetGet(benchmark::State& state)
{
    juce::AudioParameterFloat param(juce::ParameterID { "cutoff", 1 }, "Cutoff",
                                    juce::NormalisableRange<float>(20.0f, 20000.0f, 0.0f, 0.3f), 1000.0f);
    // AudioParameterFloat keeps its setValue override private, so the call has to go through the
    // base class, where it is public.
    auto& hostFacing = static_cast<juce::AudioProcessorParameter&>(param);
    float v = 0.0f;
    for (auto _ : state)
    {
        hostFacing.setValue(nextHostValue(v));
        benchmark::DoNotOptimize(param.get());
    }
}
BENCHMARK(BM_JuceAudioParameterFloat_SetGet);

static void BM_ParameterValueObject_BuildAutomationCurve(benchmark::State& state)
{
    ParameterValueObject pvo;
    pvo.prepareAutomationCurve(internalBlock);
    float v = 0.0f;
    for (auto _ : state)
    {
        pvo.addRealTimePoint(nextHostValue(v), 100.0f);
        pvo.addRealTimePoint(nextHostValue(v), 700.0f);
        benchmark::DoNotOptimize(pvo.buildAutomationCurve(internalBlock, internalRate));
    }
    state.SetItemsProcessed(state.iterations() * internalBlock);
}
BENCHMARK(BM_ParameterValueObject_BuildAutomationCurve);

static void BM_JuceSmoothedValue_Block(benchmark::State& state)
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
    // 0.0005 s at 88200 Hz is 44.1, cut to 44 steps: a ramp begun at sample 100 ends at 143, and
    // the value then holds until 700.
    ramp.reset(internalRate, 0.0005);
    std::vector<float> out(internalBlock);
    float v = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < internalBlock; ++i)
        {
            if (i == 100 || i == 700)
                ramp.setTargetValue(nextHostValue(v));
            out[(size_t) i] = ramp.getNextValue();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * internalBlock);
}
BENCHMARK(BM_JuceSmoothedValue_Block);
