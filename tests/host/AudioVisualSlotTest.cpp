// "AudioVisual" in slot 0 of the bundle's master chain, with the transport running for 20 s: an analyser
// only, so the chain's output must sound as the empty chain's, and the bundle's saved state must bring it
// back. Two bundles' players do not play the same samples (even two empty chains differ sample for sample
// once the machine is busy: each press waits for its bundle's own file load), so the runs are compared
// by level and by the spectrum of steady tones, which any change to the audio (a click, a gain, a filter)
// shows.
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"
#include "support/Vst3State.h"

#include "effects/analysis/AudioVisualAP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A 1 kHz tone and 3 kHz a third as loud, -18 dBFS at most.
juce::File toneFile()
{
    return Vst3SlotRun::clipFile("audiovisual-tones.wav", rate, 30.0, [](juce::AudioBuffer<float>& b) {
        Signals::sine(b, 1000.0, rate, 0.09f);
        juce::AudioBuffer<float> third(b.getNumChannels(), b.getNumSamples());
        Signals::sine(third, 3000.0, rate, 0.03f);
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.addFrom(c, 0, third, c, 0, b.getNumSamples());
    });
}

struct Run
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ProcessorFixture> fixture;
    std::vector<float> output; // from the block of the press that started sampler 0
};

// Presses "Play 1" until sampler 0 sounds, keeping the output from that press on, then plays on for the
// given time with the transport running.
Run play(int type, double seconds)
{
    Run run;
    juce::String error;
    const auto state = Vst3SlotRun::stateWithEffect(type, {}, toneFile(), error);
    EXPECT_GT(state.getSize(), 0u) << error;
    run.instance = Vst3SlotRun::restore(state, rate, blockSize, error);
    if (run.instance == nullptr)
    {
        ADD_FAILURE() << error;
        return run;
    }
    run.fixture = std::make_unique<ProcessorFixture>(*run.instance);
    EXPECT_TRUE(run.fixture->prepare(rate, blockSize));
    run.fixture->getPlayHead().bpm = 120.0;
    run.fixture->getPlayHead().playing = true;

    juce::AudioProcessorParameter* press = nullptr;
    for (auto* p : run.instance->getParameters())
        if (p->getName(100) == "Play 1")
            press = p;
    if (press == nullptr)
    {
        ADD_FAILURE() << "no \"Play 1\"";
        return run;
    }
    // Past the fades that follow a load.
    Vst3SlotRun::run(*run.fixture, (int) (0.5 * rate / blockSize), {});
    for (int attempt = 0; attempt < 80 && run.output.empty(); ++attempt)
    {
        Vst3SlotRun::run(*run.fixture, 8, {});
        press->setValue(1.0f);
        auto y = Vst3SlotRun::run(*run.fixture, 1, {});
        press->setValue(0.0f);
        const auto more = Vst3SlotRun::run(*run.fixture, 16, {});
        y.insert(y.end(), more.begin(), more.end());
        if (std::any_of(y.begin(), y.end(), [](float v) { return std::abs(v) > 2.0e-3f; }))
            run.output = std::move(y);
    }
    EXPECT_FALSE(run.output.empty()) << "sampler 0 never played its file";
    const auto rest = Vst3SlotRun::run(*run.fixture, (int) std::ceil(seconds * rate / blockSize), {});
    run.output.insert(run.output.end(), rest.begin(), rest.end());
    return run;
}

double rmsDb(const std::vector<float>& y, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        sum += (double) y[i] * (double) y[i];
    return 10.0 * std::log10(juce::jmax(sum / (double) (y.size() - from), 1.0e-24));
}

// The mean power spectrum in dB over Hann frames that overlap by half, from sample `from` on.
std::vector<double> spectrumDb(const std::vector<float>& y, size_t from)
{
    auto power = Meters::meanPowerSpectrum(y, 12, from);
    for (auto& p : power)
        p = 10.0 * std::log10(juce::jmax(p, 1.0e-24));
    return power;
}
} // namespace

TEST(BuiltInEffectInSlot, AudioVisualLeavesTheChainOutputUnchangedWhileTheTransportRuns)
{
    AudioVisualAP probe;
    const auto identifier = probe.getPluginDescription().createIdentifierString();

    const auto empty = play(0, 20.0);
    const auto analysed = play(AudioVisualAP::typeNumber, 20.0);
    ASSERT_NE(analysed.instance, nullptr);
    ASSERT_FALSE(empty.output.empty());
    ASSERT_FALSE(analysed.output.empty());
    ASSERT_GT(analysed.output.size(), (size_t) (20.0 * rate));
    // Past the fades that follow the start.
    const size_t from = (size_t) rate;
    EXPECT_GT(rmsDb(empty.output, from), -30.0) << "the tones do not reach the output";
    EXPECT_NEAR(rmsDb(analysed.output, from), rmsDb(empty.output, from), 0.05);
    const auto expected = spectrumDb(empty.output, from);
    const auto heard = spectrumDb(analysed.output, from);
    const double strongest = *std::max_element(expected.begin(), expected.end());
    const double binHz = rate / (2.0 * (double) expected.size());
    EXPECT_GT(expected[(size_t) std::lround(1000.0 / binHz)], strongest - 3.0);
    for (size_t k = 1; k < expected.size(); ++k)
        if (expected[k] > strongest - 60.0 || heard[k] > strongest - 60.0)
        {
            ASSERT_NEAR(heard[k], expected[k], 0.5) << "bin " << k << " (" << (double) k * binHz << " Hz)";
        }

    // The bundle saves the analyser in its slot, and a bundle restored from that state has it there again.
    EXPECT_TRUE(Vst3State::savedStateNames(*analysed.instance, identifier)) << identifier;
    EXPECT_FALSE(Vst3State::savedStateNames(*empty.instance, identifier));
    juce::String error;
    auto again = Vst3SlotRun::restore(Vst3State::componentOf(*analysed.instance), rate, blockSize, error);
    ASSERT_NE(again, nullptr) << error;
    ProcessorFixture fixture(*again);
    ASSERT_TRUE(fixture.prepare(rate, blockSize));
    Vst3SlotRun::run(fixture, 20, {});
    EXPECT_TRUE(Vst3State::savedStateNames(*again, identifier)) << identifier;
}
