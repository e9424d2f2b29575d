#include "framework/plugin/TestPlugin.h"
#include "modulation/sources/AudioMod.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
// A master with one audio source following its input into parameter 0 (0..1, at 0.25), whose value object
// takes audio-rate modulation as a consumer of it would.
struct AudioModHost : ::testing::Test
{
    AudioModHost()
    {
        plugin.setAsMasterProcessor(true);
        param->setParamValue(0.25f);
        pvo().audioRateFlag = true;
        source = dynamic_cast<AudioMod*>(plugin.addMod(AutoMod::AUDIO).get());
        source->getTimeParam().setParamValue(0.0f);
        source->getStepParam().setParamValue(0.0f);
        source->getDepthParam().setParamValue(100.0f);
        source->addLink(param, 0.5f);
    }

    ParameterValueObject& pvo() { return *param->getParam(); }

    // The input: a ramp 0..0.8 over 100 samples, continuing across blocks.
    static float input(juce::int64 k) { return 0.8f * static_cast<float>(k % 100) / 100.0f; }
    // What the parameter takes for an input sample: its value plus half of it (signed, linear following).
    static float expected(float x) { return 0.25f + 0.5f * x; }

    TestPlugin plugin { 1 };
    MidiParam* param = plugin.getMidiParam(0);
    AudioMod* source = nullptr;
};
} // namespace

TEST_F(AudioModHost, AnAudioSourceDrivesItsParameterSampleBySampleThroughTheMastersBlocks)
{
    ProcessorFixture host(plugin);
    ASSERT_TRUE(host.prepare(96000.0, 256)); // no oversampling: the work buffer is the host's input
    ASSERT_EQ(source->sources.size(), 2) << "the source picks among the object's signals when it is added";

    juce::int64 written = 0; // the input node's gain settles over the first blocks
    host.processBlocks(40, [&](juce::AudioBuffer<float>& block, int) {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample(c, i, input(written + i));
        written += block.getNumSamples();
    });

    const auto* values = pvo().getAudioModBuffer();
    ASSERT_NE(values, nullptr);
    const juce::int64 lastStart = written - 256;
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(values[i], expected(input(lastStart + i)), 1e-5f) << i;
    EXPECT_TRUE(source->displayUpdated.load());
    EXPECT_NEAR(pvo().getAudioModMax(), 0.5f * input(99), 1e-5f);
    EXPECT_EQ(pvo().audioModColour, source->getColour());

    // Disabled, it no longer runs: the reset after the subclass leaves its parameter's buffer at rest.
    source->enabled = false;
    host.processBlocks(1);
    EXPECT_FALSE(source->displayUpdated.load());
    EXPECT_EQ(pvo().getAudioModMax(), 0.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(values[i], 0.0f) << i;
    ProcessorFixture::pumpMessages(5);
}

TEST_F(AudioModHost, ALongInternalBlockRunsInPiecesWithinTheBuffersAndAllocatesNothing)
{
    constexpr int n = 2 * ParameterValueObject::maxModulationBlock;
    plugin.setAsMasterProcessor(false);
    plugin.setRunModulation(true);
    pvo().prepareAudioModBuffer();
    ASSERT_EQ(pvo().getAudioModCapacity(), ParameterValueObject::maxModulationBlock);

    juce::AudioBuffer<float> work(2, n);
    for (int i = 0; i < n; ++i)
        work.setSample(0, i, input(i) * (i < n / 2 ? 0.5f : 1.0f)); // the halves differ
    plugin.processAudioMods(work);

    std::size_t allocations = 0;
    {
        AllocationCounter::Scope scope;
        plugin.processAudioMods(work);
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    // The buffer holds the block's last piece.
    for (int i = 0; i < ParameterValueObject::maxModulationBlock; ++i)
        ASSERT_NEAR(pvo().getAudioModBuffer()[i], expected(work.getSample(0, n / 2 + i)), 1e-5f) << i;
}
