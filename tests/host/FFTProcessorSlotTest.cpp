// "FFT Processor" in slot 0 of the bundle's master chain: an analyser only, so the chain's output must be
// the empty chain's, sample for sample, and the bundle's saved state must bring it back.
#include "support/Vst3SlotRun.h"

#include "effects/analysis/FFTProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Run
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ProcessorFixture> fixture;
};

Run start(int type, double rate, int blockSize)
{
    Run run;
    juce::String error;
    const auto state = Vst3SlotRun::stateWithEffect(type, {}, error);
    EXPECT_GT(state.getSize(), 0u) << error;
    run.instance = Vst3SlotRun::restore(state, rate, blockSize, error);
    EXPECT_NE(run.instance, nullptr) << error;
    if (run.instance != nullptr)
    {
        run.fixture = std::make_unique<ProcessorFixture>(*run.instance);
        EXPECT_TRUE(run.fixture->prepare(rate, blockSize));
        run.fixture->getPlayHead().bpm = 120.0;
    }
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
    FFTProcessor probe;
    const auto identifier = probe.getPluginDescription().createIdentifierString();
    bool silent = false;
    for (const auto& [rate, blockSize] : { std::pair { 44100.0, 512 }, { 96000.0, 1024 } })
    {
        SCOPED_TRACE(rate);
        auto empty = start(0, rate, blockSize);
        auto analysed = start(FFTProcessor::typeNumber, rate, blockSize);
        ASSERT_NE(empty.fixture, nullptr);
        ASSERT_NE(analysed.fixture, nullptr);

        const int blocks = (int) std::ceil(2.0 * rate / blockSize);
        const auto reference = Vst3SlotRun::run(*empty.fixture, blocks, Vst3SlotRun::sine(1000.0, rate, 0.25f));
        const auto output = Vst3SlotRun::run(*analysed.fixture, blocks, Vst3SlotRun::sine(1000.0, rate, 0.25f));
        EXPECT_TRUE(savedStateNames(*analysed.instance, identifier)) << identifier;
        EXPECT_FALSE(savedStateNames(*empty.instance, identifier));

        ASSERT_EQ(output.size(), reference.size());
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ(output[i], reference[i]) << "sample " << i;
        float loudest = 0.0f;
        for (float v : reference)
            loudest = juce::jmax(loudest, std::abs(v));
        silent = silent || loudest == 0.0f;
    }
    // Identical silence proves little: the comparison counts once a player can put the tone into the chain.
    if (silent)
        GTEST_SKIP() << "the input tone does not reach the master chain through the deck";
}
