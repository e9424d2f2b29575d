/*
 * Exercises the processor together with its one deck: the host parameters that alias the deck's,
 * the tree a scene is saved to, the silence of the vinyl input, and what a state load or
 * destruction does to speed and settings. Tests that need audio go through RunningProcessor, which
 * prepares the processor and feeds it noise; the others use a bare one. State loads finish
 * asynchronously, so a test has to run the message loop, and often blocks as well, before it reads
 * a result.
 */
#include "framework/shared/SettingsFile.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/TurntableManager.h"
#include "turntable/vinyl/VinylAdaptor.h"

#include <gtest/gtest.h>

using P = Turntable::Param;

namespace
{
struct RunningProcessor
{
    explicit RunningProcessor(double rate = 48000.0, int block = 256) : buffer(2, block)
    {
        // JUCE's prepareToPlay does not itself set the rate and block size the processor reports,
        // so they are set first, as a host wrapper does.
        processor.setRateAndBufferSizeDetails(rate, block);
        processor.prepareToPlay(rate, block);
    }

    // Runs blocks of noise; returns the largest output magnitude seen.
    float runNoise(int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            // Refilled for every block, because processBlock writes its output over the input.
            // nextFloat() lies in [0, 1), so the noise lies in [-0.5, 0.5).
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(c, i, random.nextFloat() - 0.5f);
            midi.clear();
            processor.processBlock(buffer, midi);
            peak = juce::jmax(peak, buffer.getMagnitude(0, buffer.getNumSamples()));
        }
        return peak;
    }

    VantorelProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 11 };
};
} // namespace

TEST(VantorelProcessorDeck, HostParametersShareTheCrossfaderAndTheDecksScratchSpeed)
{
    VantorelProcessor processor;
    auto* deck = processor.getDeck();
    ASSERT_NE(deck, nullptr);
    auto& manager = processor.getTurntableManager();
    EXPECT_EQ(manager.getNumTurntables(), 1);

    processor.getMidiParam(0)->setValue(0.8f);
    EXPECT_FLOAT_EQ(manager.getCrossfade().getParamValue(), 0.8f);

    auto& scratch = deck->param(P::scratchParam);
    EXPECT_EQ(scratch.getMaxRange().start, -8.0f) << "narrowed by the processor's alias";
    EXPECT_EQ(scratch.getMaxRange().end, 8.0f);
    scratch.setParamValue(-3.0f);
    EXPECT_FLOAT_EQ(processor.getMidiParam(1)->getParamValue(), -3.0f);
    // Beyond the narrowed range: 20 is clamped to 8, and the clamped value is what the host's
    // parameter shows.
    scratch.setParamValue(20.0f);
    EXPECT_FLOAT_EQ(processor.getMidiParam(1)->getParamValue(), 8.0f);

    processor.setToUseAutomation(true);
    EXPECT_TRUE(deck->isAutomationMode());
    processor.setToUseAutomation(false);
    EXPECT_FALSE(deck->isAutomationMode());

    processor.setVinylControl(0, TimecodeReader::serato);
    EXPECT_EQ(processor.getVinylControlType(0), TimecodeReader::serato);
    EXPECT_TRUE(deck->getVinylAdaptor().isEnabled());
    processor.setVinylControl(0, TimecodeReader::none);
    EXPECT_FALSE(deck->getVinylAdaptor().isEnabled());
    EXPECT_EQ(processor.getVinylAudioNode(), &deck->getVinylAdaptor().getVinylNode());
    // The index reads one below the channel: channel 2 gives 1.
    deck->getVinylAdaptor().setChannel(2);
    EXPECT_EQ(processor.getVinylChansIndex(0), 1);
}

TEST(VantorelProcessorDeck, SceneHoldsAnEmptyVantorelBesideTheDeckManagersDeck)
{
    VantorelProcessor processor;
    juce::ValueTree node("Vantorel");
    processor.saveScene(node);

    const auto own = node.getChildWithName("vantorel");
    ASSERT_TRUE(own.isValid());
    // Neither count can be negative, so a sum of zero means no children and no properties.
    EXPECT_EQ(own.getNumChildren() + own.getNumProperties(), 0);
    const auto deck = node.getChildWithName("turntableManager").getChildWithName("Turntable0");
    ASSERT_TRUE(deck.isValid());
    EXPECT_TRUE(deck.getChildWithName("outNode").isValid());
    EXPECT_TRUE(deck.getChildWithName("effectsChain").isValid());
    int parameterChildren = 0;
    for (auto* p : processor.getDeck()->getParamArray())
        parameterChildren += deck.getChildWithName(p->getIdentifier()).isValid() ? 1 : 0;
    EXPECT_EQ(parameterChildren, Turntable::numDeckParams);
    // Order matters here too: the enabled parameter's node has to be the last child of the deck's.
    EXPECT_EQ(deck.getChild(deck.getNumChildren() - 1).getType(),
              processor.getDeck()->getEnabledParam().getIdentifier());
}

// The input is the timecode carrier: nothing of it reaches "Out", while the fade after preparation opens, in
// steady play and while a state load closes and reopens the fade.
TEST(VantorelProcessorDeck, TheVinylInputNeverReachesTheOutput)
{
    RunningProcessor r;
    EXPECT_EQ(r.runNoise(1), 0.0f) << "first block after preparation";
    // 20 blocks of 256 samples at 48 kHz are about 107 ms, well past the 50 ms named in the
    // message.
    EXPECT_EQ(r.runNoise(20), 0.0f) << "the first 50 ms and on";

    juce::MemoryBlock state;
    r.processor.getStateInformation(state);
    r.processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    float peak = 0.0f;
    // Each round runs a block as well as the message loop, since the fade moves with processed
    // audio. The peak is gathered over every round, so a leak in a single block of the load would
    // still show.
    for (int wait = 0; wait < 300 && (r.processor.isStateLoadPending() || r.processor.isLoading()); ++wait)
    {
        peak = juce::jmax(peak, r.runNoise(1));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    EXPECT_FALSE(r.processor.isStateLoadPending());
    peak = juce::jmax(peak, r.runNoise(20));
    EXPECT_EQ(peak, 0.0f) << "during and after a state load";
}

TEST(VantorelProcessorDeck, ScratchReadsBackTheDecksSpeedFromARestoredState)
{
    struct Case
    {
        P button;
        float speed;
    };
    for (const auto& c : { Case { P::ffParam, 4.0f }, Case { P::rewParam, -4.0f } })
    {
        // The source is gone before the state is restored, so the speed can come from the saved
        // bytes alone.
        juce::MemoryBlock state;
        {
            VantorelProcessor source;
            source.getDeck()->param(c.button).setParamValue(1.0f);
            source.getStateInformation(state);
        }
        RunningProcessor r;
        r.processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        ASSERT_TRUE(waitForStateLoad(r.processor));
        // Half a second, cut to whole blocks: 24000 / 256 = 93.75 gives 93. The deck writes its
        // speed to "Scratch" as it plays, so the value is read after these.
        r.runNoise(static_cast<int>(0.5 * 48000.0 / 256));
        EXPECT_NEAR(r.processor.getMidiParam(1)->getParamValue(), c.speed, 1.0e-3f);
    }
}

TEST(VantorelProcessorDeck, DestroyingWhileAPresetLoadsSavesNoSettings)
{
    TemporaryMakerFolders folders;
    // The shared data writes its trees when it goes; held here, it outlives each processor.
    const juce::SharedResourcePointer<MySharedData> shared;
    const auto settingsFile = settingsDir().getChildFile("Vantorel.settings");
    // The pass at rest is the control: it shows that destruction does write the file, without
    // which its absence while loading would prove nothing.
    for (const bool loading : { false, true })
    {
        settingsFile.deleteFile();
        {
            RunningProcessor r;
            r.processor.setAsMasterProcessor(true);
            const auto end = juce::Time::getMillisecondCounter() + 3000;
            // Waits up to 3 s for the instance's own settings to arrive and its loading to end, so
            // that the first pass is destroyed at rest.
            while ((r.processor.getSetting("pluginName").isVoid() || r.processor.isLoading())
                   && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            r.runNoise(40); // opens the fade, which a state load then waits to close
            // Removes whatever was written so far; a file found after the inner scope was written
            // from here on.
            settingsFile.deleteFile();
            if (loading)
            {
                juce::MemoryBlock state;
                r.processor.getStateInformation(state);
                r.processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                // No block runs in this loop, so the open fade stays open and the load is still
                // under way when the processor is destroyed.
                for (int wait = 0; wait < 200 && ! r.processor.isLoading(); ++wait)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
                ASSERT_TRUE(r.processor.isLoading());
            }
        }
        EXPECT_EQ(settingsFile.existsAsFile(), ! loading) << (loading ? "while loading" : "at rest");
    }
}
