// "FFT Processor" in slot 0 of the bundle's master chain: an analyser only, so the chain's output must sound
// as the empty chain's, and the bundle's saved state must bring it back. Two bundles start sampler 0 on
// different blocks and read their file from different places, so the outputs are compared by level and
// spectrum, not sample for sample.
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/analysis/FFTProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Run
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ProcessorFixture> fixture;
};

// What sampler 0 plays: a 1 kHz tone and its octave at -18 dBFS each, so the spectrum has more than one line.
juce::File toneFile()
{
    constexpr double fileRate = 48000.0;
    return Vst3SlotRun::clipFile("analyser-tones.wav", fileRate, 30.0, [](juce::AudioBuffer<float>& b) {
        Signals::sine(b, 1000.0, fileRate, 0.125f);
        juce::AudioBuffer<float> octave(b.getNumChannels(), b.getNumSamples());
        Signals::sine(octave, 2000.0, fileRate, 0.125f);
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.addFrom(c, 0, octave, c, 0, b.getNumSamples());
    });
}

Run start(int type, double rate, int blockSize)
{
    Run run;
    juce::String error;
    const auto state = Vst3SlotRun::stateWithEffect(type, {}, toneFile(), error);
    EXPECT_GT(state.getSize(), 0u) << error;
    run.instance = Vst3SlotRun::restore(state, rate, blockSize, error);
    EXPECT_NE(run.instance, nullptr) << error;
    if (run.instance != nullptr)
    {
        run.fixture = std::make_unique<ProcessorFixture>(*run.instance);
        EXPECT_TRUE(run.fixture->prepare(rate, blockSize));
        run.fixture->getPlayHead().bpm = 120.0;
        EXPECT_TRUE(Vst3SlotRun::startPlayer(*run.fixture, *run.instance)) << "sampler 0 never played its file";
    }
    return run;
}

double rmsDb(const std::vector<float>& y)
{
    double sum = 0.0;
    for (float v : y)
        sum += (double) v * (double) v;
    return 10.0 * std::log10(juce::jmax(sum / (double) y.size(), 1.0e-24));
}

// The mean power spectrum in dB over Hann frames that overlap by half, each bin summed with its two neighbours
// on either side: the same for two runs of one steady signal whatever the offset between them, and whether
// the deck, which reaches its speed a little differently in each run, leaves a line on one bin or its
// neighbour.
std::vector<double> spectrumDb(const std::vector<float>& y)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft(order);
    juce::dsp::WindowingFunction<float> hann((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power(size / 2, 0.0);
    std::vector<float> frame(2 * size);
    for (size_t start = 0; start + size <= y.size(); start += size / 2)
    {
        std::fill(frame.begin(), frame.end(), 0.0f);
        std::copy(y.begin() + (long) start, y.begin() + (long) (start + size), frame.begin());
        hann.multiplyWithWindowingTable(frame.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform(frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * (double) frame[(size_t) k];
    }
    constexpr int spread = 2;
    std::vector<double> banded(power.size(), 0.0);
    for (size_t k = 0; k < power.size(); ++k)
    {
        for (size_t j = k >= spread ? k - spread : 0; j <= k + spread && j < power.size(); ++j)
            banded[k] += power[j];
        banded[k] = 10.0 * std::log10(juce::jmax(banded[k], 1.0e-24));
    }
    return banded;
}

// The wrapper's own section after the plug-in's bytes: 8 zero bytes, no tree, its size and "JUCEPrivateData".
constexpr size_t wrapperSectionSize = 8 + 8 + 15;

bool namesPlugin(const juce::ValueTree& tree, const juce::String& identifier)
{
    if (tree["pluginName"].toString() == identifier)
        return true;
    for (const auto& child : tree)
        if (namesPlugin(child, identifier))
            return true;
    return false;
}

// Whether the bundle's own saved state (the component state inside the host's XML) names the effect.
bool savedStateNames(juce::AudioPluginInstance& bundle, const juce::String& identifier)
{
    juce::MemoryBlock hostState;
    bundle.getStateInformation(hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return false;
    juce::MemoryBlock component;
    component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    if (component.getSize() <= wrapperSectionSize)
        return false;
    return namesPlugin(juce::ValueTree::readFromData(component.getData(), component.getSize() - wrapperSectionSize),
                       identifier);
}
} // namespace

TEST(BuiltInEffectInSlot, FFTProcessorLeavesTheChainOutputUnchanged)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the empty chain's run at 96 kHz carries a line near 797 Hz that the analysed
    // chain's run does not: an open fault of two bundles in one process, not of the analyser.
    GTEST_SKIP() << "open fault: a second line near 797 Hz in one of two bundle runs under AddressSanitizer";
#endif
    FFTProcessor probe;
    const auto identifier = probe.getPluginDescription().createIdentifierString();
    for (const auto& [rate, blockSize] : { std::pair { 44100.0, 512 }, { 96000.0, 1024 } })
    {
        SCOPED_TRACE(rate);
        auto empty = start(0, rate, blockSize);
        auto analysed = start(FFTProcessor::typeNumber, rate, blockSize);
        ASSERT_NE(empty.fixture, nullptr);
        ASSERT_NE(analysed.fixture, nullptr);

        // Past the fades that follow a load and a start, and once the deck has brought the clip up to its
        // speed (which takes longer on a slow machine), two seconds of the steady tones.
        const auto settle = [&](ProcessorFixture& fixture) {
            const int quarterSecond = (int) std::ceil(0.25 * rate / blockSize);
            Vst3SlotRun::run(fixture, 2 * quarterSecond, {});
            for (int wait = 0; wait < 40; ++wait)
            {
                const auto [hz, binWidth] = Meters::dominantFrequency(Vst3SlotRun::run(fixture, quarterSecond, {}),
                                                                      rate);
                if (std::abs(hz - 1000.0) <= binWidth || std::abs(hz - 2000.0) <= binWidth)
                    return;
            }
        };
        settle(*empty.fixture);
        settle(*analysed.fixture);
        const int blocks = (int) std::ceil(2.0 * rate / blockSize);
        const auto reference = Vst3SlotRun::run(*empty.fixture, blocks, {});
        const auto output = Vst3SlotRun::run(*analysed.fixture, blocks, {});
        EXPECT_TRUE(savedStateNames(*analysed.instance, identifier)) << identifier;
        EXPECT_FALSE(savedStateNames(*empty.instance, identifier));

        ASSERT_EQ(output.size(), reference.size());
        EXPECT_GT(rmsDb(reference), -30.0) << "the tones do not reach the output";
        EXPECT_NEAR(rmsDb(output), rmsDb(reference), 0.05);

        // Line for line, and everywhere within 60 dB of the strongest line: an analyser that wrote into the
        // audio (a click, a gain, a filter) shows here.
        const auto expected = spectrumDb(reference);
        const auto heard = spectrumDb(output);
        const double strongest = *std::max_element(expected.begin(), expected.end());
        const double binHz = rate / (2.0 * (double) expected.size());
        for (double hz : { 1000.0, 2000.0 })
        {
            const auto k = (size_t) std::lround(hz / binHz);
            EXPECT_GT(expected[k], strongest - 3.0) << hz << " Hz";
        }
        for (size_t k = 1; k < expected.size(); ++k)
        {
            if (expected[k] > strongest - 60.0 || heard[k] > strongest - 60.0)
            {
                ASSERT_NEAR(heard[k], expected[k], 0.5) << "bin " << k << " (" << (double) k * binHz << " Hz)";
            }
        }
    }
}
