// "Compressor" in slot 0 of the bundle's master chain, on the tone sampler 0 plays, measured against the same
// state with the slot empty.
#include "host/CompressorToneRun.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The tone's level in dB over the run, in windows of ten periods, averaged.
double levelDb(const std::vector<float>& y)
{
    double sum = 0.0;
    for (float v : y)
        sum += (double) v * (double) v;
    return 10.0 * std::log10(juce::jmax(sum / (double) y.size(), 1.0e-30));
}

// The output level of a 1 kHz tone at the given RMS level, 0.5 s after the chain has settled on it.
double slotLevelDb(int type, double toneRmsDb)
{
    const auto amplitude = (float) (std::sqrt(2.0) * std::pow(10.0, toneRmsDb / 20.0));
    const auto clip = Vst3SlotRun::clipFile(
        "compressor-tone-" + juce::String(toneRmsDb) + ".wav", rate, 30.0,
        [=](juce::AudioBuffer<float>& b) { Signals::sine(b, 1000.0, rate, amplitude); });
    juce::String error;
    const auto state = Vst3SlotRun::stateWithEffect(
        type,
        [](InternalPlugin& effect) {
            auto& comp = dynamic_cast<CompressorProcessor&>(effect);
            comp.getMidiParam(CompressorProcessor::thresholdIndex)->setParamValue(-30.0f);
            comp.getMidiParam(CompressorProcessor::ratioIndex)->setParamValue(0.75f);
            comp.getMidiParam(CompressorProcessor::kneeIndex)->setParamValue(0.0f);
            comp.getMidiParam(CompressorProcessor::usePeakIndex)->setParamValue(0.0f);
            comp.getMidiParam(CompressorProcessor::enableEqIndex)->setParamValue(0.0f);
        },
        clip, error);
    EXPECT_GT(state.getSize(), 0u) << error;
    auto instance = Vst3SlotRun::restore(state, rate, blockSize, error);
    EXPECT_NE(instance, nullptr) << error;
    if (instance == nullptr)
        return 0.0;
    ProcessorFixture fixture(*instance);
    EXPECT_TRUE(fixture.prepare(rate, blockSize));
    fixture.getPlayHead().bpm = 120.0;
    EXPECT_TRUE(Vst3SlotRun::startPlayer(fixture, *instance)) << "sampler 0 never played its file";
    // The state's effect loads on the bundle's threads and fades in; then the compressor settles.
    Vst3SlotRun::run(fixture, (int) (1.5 * rate / blockSize), {});
    return levelDb(Vst3SlotRun::run(fixture, (int) (0.5 * rate / blockSize), {}));
}
} // namespace

TEST(CompressorInSlot, ALoudToneIsCompressedByTheCurveAndAQuietOnePasses)
{
    // -16 dBFS is 14 dB over the threshold: three quarters of it, 10.5 dB, come off.
    const double loudReference = slotLevelDb(0, -16.0);
    EXPECT_NEAR(loudReference, -16.0, 0.5);
    EXPECT_NEAR(slotLevelDb(CompressorProcessor::typeNumber, -16.0) - loudReference, -10.5, 0.3);

    const double quietReference = slotLevelDb(0, -40.0);
    EXPECT_NEAR(slotLevelDb(CompressorProcessor::typeNumber, -40.0) - quietReference, 0.0, 0.2);
}

TEST(CompressorInSlot, ARestoredCompressorDetectsThroughItsEqualiserWhatTheSavedOneDid)
{
    // The detector's equaliser as a new compressor has it (on, its four bells), a hard knee and RMS detection,
    // and ballistics slow enough that the detector does not ride the tone's waveform.
    const auto configure = [](InternalPlugin& effect) {
        auto& comp = dynamic_cast<CompressorProcessor&>(effect);
        comp.getMidiParam(CompressorProcessor::thresholdIndex)->setParamValue(-30.0f);
        comp.getMidiParam(CompressorProcessor::ratioIndex)->setParamValue(0.75f);
        comp.getMidiParam(CompressorProcessor::kneeIndex)->setParamValue(0.0f);
        comp.getMidiParam(CompressorProcessor::usePeakIndex)->setParamValue(0.0f);
        comp.getMidiParam(CompressorProcessor::attackIndex)->setParamValue(20.0f);
        comp.getMidiParam(CompressorProcessor::releaseIndex)->setParamValue(50.0f);
    };
    double saved = 0.0;
    bool eqOn = false;
    const auto clip = Vst3SlotRun::clipFile("compressor-tone--16.wav", rate, 30.0, [](juce::AudioBuffer<float>& b) {
        Signals::sine(b, 1000.0, rate, (float) (std::sqrt(2.0) * std::pow(10.0, -16.0 / 20.0)));
    });
    juce::String error;
    const auto state = Vst3SlotRun::stateWithEffect(
        CompressorProcessor::typeNumber,
        [&](InternalPlugin& effect) {
            configure(effect);
            eqOn = effect.getMidiParam(CompressorProcessor::enableEqIndex)->getParamValue() != 0.0f;
            saved = CompressorToneRun::compressionDb(effect, -16.0);
        },
        clip, error);
    ASSERT_GT(state.getSize(), 0u) << error;
    ASSERT_TRUE(eqOn) << "a new compressor detects through its equaliser";
    // 14 dB over the threshold, three quarters of it off; the equaliser's bells move the detected level a little.
    EXPECT_NEAR(saved, -10.5, 2.0);

    const auto reference = Vst3SlotRun::stateWithEffect(0, {}, clip, error);
    ASSERT_GT(reference.getSize(), 0u) << error;
    const double empty = Vst3SlotRun::playingLevelDb(reference, rate, blockSize, -16.0);
    const double restored = Vst3SlotRun::playingLevelDb(state, rate, blockSize, empty + saved) - empty;
    EXPECT_NEAR(restored, saved, 0.1);
}
