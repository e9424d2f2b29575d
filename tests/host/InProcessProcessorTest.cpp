// The plug-in's processor created in this process, as the entry point creates it for a host: what the VST3
// boundary hides or forbids (allocations of the processor itself, blocks longer than prepared).
#include "host/AudioRuns.h"
#include "support/AllocationCounter.h"
#include "support/Meters.h"
#include "support/ProcessorFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

class InProcessProcessor : public ::testing::TestWithParam<AudioRun>
{
protected:
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    ProcessorFixture fixture { *processor };
};

TEST_P(InProcessProcessor, SteadyStateBlocksAllocateNothing)
{
    const auto run = GetParam();
    ASSERT_TRUE(fixture.prepare(run.sampleRate, run.blockSize));
    fixture.processBlocks(2, [](juce::AudioBuffer<float>& block, int index) { Signals::whiteNoise(block, index); });

    juce::Random random(1);
    std::size_t allocations = 0;
    for (int block = 0; block < run.numBlocks; ++block)
    {
        Signals::whiteNoise(fixture.getBuffer(), random, 0.5f);
        AllocationCounter::Scope scope;
        fixture.processBlock();
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST_P(InProcessProcessor, ABlockLongerThanPreparedGivesCleanOutput)
{
    const auto run = GetParam();
    ASSERT_TRUE(fixture.prepare(run.sampleRate, run.blockSize));
    fixture.getBuffer().setSize(fixture.getBuffer().getNumChannels(), 2 * run.blockSize + 3);
    Signals::whiteNoise(fixture.getBuffer(), 11, 0.5f);
    fixture.processBlock(2 * run.blockSize + 3);
    EXPECT_TRUE(Meters::health(fixture.getBuffer()).allClean());
}

INSTANTIATE_TEST_SUITE_P(InProcess, InProcessProcessor, ::testing::ValuesIn(standardAudioRuns));

// The first block after a preparation is as real-time as any other, with the stereo pair and with the four
// channels hosts may open.
TEST(InProcessProcessorPreparations, EveryBlockAfterEachPreparationAllocatesNothing)
{
    for (int channels : { 2, 4 })
    {
        std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
        ProcessorFixture fixture(*processor);
        juce::Random random(5);
        for (const auto& run : successivePreparations)
        {
            ASSERT_TRUE(fixture.prepare(run.sampleRate, run.blockSize, channels, channels));
            for (int block = 0; block < run.numBlocks; ++block)
            {
                Signals::whiteNoise(fixture.getBuffer(), random, 0.5f);
                AllocationCounter::Scope scope;
                fixture.processBlock();
                EXPECT_EQ(scope.count(), 0u) << channels << " channels, " << run.sampleRate << " Hz, " << run.blockSize
                                             << " samples, block " << block;
            }
        }
    }
}
