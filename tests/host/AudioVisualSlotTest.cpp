// "AudioVisual" in slot 0 of the bundle's master chain: an analyser only, so the chain's output must be the
// empty chain's sample for sample, and the bundle's saved state must bring it back. Sampler 0 plays noise,
// so the two runs (whose players start on different blocks) line up at their first sound and nowhere else.
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/analysis/AudioVisualAP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::File noiseFile()
{
    return Vst3SlotRun::clipFile("audiovisual-noise.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::whiteNoise(b, 21, 0.125f); });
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
    const auto state = Vst3SlotRun::stateWithEffect(type, {}, noiseFile(), error);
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

// The component state inside the host's XML of the bundle's own saved state.
juce::MemoryBlock componentStateOf(juce::AudioPluginInstance& bundle)
{
    juce::MemoryBlock hostState, component;
    bundle.getStateInformation(hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    if (xml != nullptr && xml->getChildByName("IComponent") != nullptr)
        component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    return component;
}

bool savedStateNames(juce::AudioPluginInstance& bundle, const juce::String& identifier)
{
    const auto component = componentStateOf(bundle);
    if (component.getSize() <= wrapperSectionSize)
        return false;
    return namesPlugin(juce::ValueTree::readFromData(component.getData(), component.getSize() - wrapperSectionSize),
                       identifier);
}

std::vector<float> fromFirstSound(const std::vector<float>& y)
{
    const auto first = std::find_if(y.begin(), y.end(), [](float v) { return v != 0.0f; });
    return { first, y.end() };
}
} // namespace

TEST(BuiltInEffectInSlot, AudioVisualLeavesTheChainOutputSampleForSample)
{
    AudioVisualAP probe;
    const auto identifier = probe.getPluginDescription().createIdentifierString();

    const auto empty = play(0, 20.0);
    const auto analysed = play(AudioVisualAP::typeNumber, 20.0);
    ASSERT_NE(analysed.instance, nullptr);
    const auto reference = fromFirstSound(empty.output);
    const auto output = fromFirstSound(analysed.output);
    const size_t length = std::min(reference.size(), output.size());
    ASSERT_GT(length, (size_t) (19.0 * rate));

    size_t differing = 0, firstDifference = length;
    for (size_t i = 0; i < length; ++i)
        if (output[i] != reference[i])
        {
            ++differing;
            firstDifference = std::min(firstDifference, i);
        }
    EXPECT_EQ(differing, 0u) << "first at sample " << firstDifference;

    // The bundle saves the analyser in its slot, and a bundle restored from that state has it there again.
    EXPECT_TRUE(savedStateNames(*analysed.instance, identifier)) << identifier;
    EXPECT_FALSE(savedStateNames(*empty.instance, identifier));
    juce::String error;
    auto again = Vst3SlotRun::restore(componentStateOf(*analysed.instance), rate, blockSize, error);
    ASSERT_NE(again, nullptr) << error;
    ProcessorFixture fixture(*again);
    ASSERT_TRUE(fixture.prepare(rate, blockSize));
    Vst3SlotRun::run(fixture, 20, {});
    EXPECT_TRUE(savedStateNames(*again, identifier)) << identifier;
}
