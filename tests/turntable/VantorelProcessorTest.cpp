/*
 * Tests the processor as a host meets it: its entry point, the seven host parameters, channel
 * layouts, bypass, preparation and saved state. Most state tests save from one instance and
 * restore into a second, then compare values after waitForStateLoad, because setStateInformation
 * leaves part of the work to a job. Some instances come from createPluginFilter, which makes a
 * master, and the rest are constructed directly. Audio tests prepare the processor before the
 * first block and drive processBlock by hand.
 */
#include "support/AllocationCounter.h"
#include "support/ScriptedPlayHead.h"
#include "support/StateLoading.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The factory function that JUCE's plugin wrappers call. It returns a raw pointer the caller owns,
// hence the unique_ptr around each call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// One bus per side with unnamed, discrete channels, so that a layout is described by its channel
// counts alone, including counts such as 5 or 0.
juce::AudioProcessor::BusesLayout layoutOf(int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::discreteChannels(inputs));
    layout.outputBuses.add(juce::AudioChannelSet::discreteChannels(outputs));
    return layout;
}
} // namespace

TEST(VantorelProcessor, EntryPointBuildsTheMasterWithSevenHostParametersInOrder)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* vantorel = dynamic_cast<VantorelProcessor*>(processor.get());
    ASSERT_NE(vantorel, nullptr);
    EXPECT_TRUE(vantorel->isMasterProcessor());
    EXPECT_EQ(processor->getName(), "Vantorel");

    const juce::StringArray expected { "Crossfade", "Scratch", "Play 1", "Play 2", "Play 3", "Play 4", "Play 5" };
    const auto& params = processor->getParameters();
    ASSERT_EQ(params.size(), expected.size());
    for (int i = 0; i < params.size(); ++i)
    {
        EXPECT_EQ(params[i]->getName(100), expected[i]);
        // "Scratch" re-exposes the deck's speed and "Play 1" to "Play 5" the players' launch buttons, which
        // the deck's and the players' scenes restore.
        EXPECT_EQ(params[i]->isMetaParameter(), i >= 1) << i;
    }

    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Vinyl In");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Out");
    EXPECT_EQ(processor->getTotalNumInputChannels(), 2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

TEST(VantorelProcessor, HostParameterRanges)
{
    VantorelProcessor processor;
    auto* crossfade = processor.getMidiParam(0);
    EXPECT_FLOAT_EQ(crossfade->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(crossfade->getDefaultValue(), 0.5f);

    const auto& scratch = processor.getMidiParam(1)->getMaxRange();
    EXPECT_EQ(scratch.start, -8.0f);
    EXPECT_EQ(scratch.end, 8.0f);
    // A symmetric skew below 1 gives the slow speeds around zero more of the host's travel. By
    // JUCE's formula, speed 1 lies 0.125 of the way from the middle to the end, and 0.125 to the
    // power 0.33 is about 0.5, so it sits near host position 0.75 instead of 0.56.
    EXPECT_FLOAT_EQ(scratch.skew, 0.33f);
    EXPECT_TRUE(scratch.symmetricSkew);
    EXPECT_FLOAT_EQ(processor.getMidiParam(1)->getParamValue(), 1.0f);

    EXPECT_TRUE(processor.getMidiParam(2)->isBoolean()); // "Play 1" alone is whole-stepped
    for (int i = 3; i < 7; ++i)
    {
        EXPECT_FALSE(processor.getMidiParam(i)->isDiscrete()) << i;
        EXPECT_EQ(processor.getMidiParam(i)->getMaxRange().end, 1.0f);
    }
}

// The host state keeps what the host sees: "Crossfade" (a setting of the deck manager that no scene keeps)
// and "Play 1" to "Play 5" come back as saved, at once and after the load. "Scratch" is the deck's speed, which
// the deck writes again once it plays.
TEST(VantorelProcessor, HostStateRestoresEveryHostValue)
{
    juce::MemoryBlock saved;
    juce::Array<float> values;
    {
        VantorelProcessor source;
        juce::Random random(3);
        for (auto* p : source.getParameters())
        {
            // values.size() counts the parameters already done, so "Crossfade" and "Scratch" get
            // random positions and the five launch buttons are switched on. The value is read back
            // for the comparison, as a parameter may round what it is given.
            p->setValue(values.size() < 2 ? random.nextFloat() : 1.0f);
            values.add(p->getValue());
        }
        source.getStateInformation(saved);
    }

    VantorelProcessor restored;
    // Moves the crossfader off its default of 0.5 first, so the restore has to replace a value
    // that was set and not just a fresh one.
    restored.getParameters()[0]->setValue(0.25f);
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const auto expectSaved = [&](const char* when) {
        for (int i = 0; i < values.size(); ++i)
            EXPECT_NEAR(restored.getParameters()[i]->getValue(), values[i], 1.0e-5f) << when << " " << i;
    };
    // Checked before the message loop has run: a host may read its parameters as soon as
    // setStateInformation returns.
    expectSaved("at once");
    ASSERT_TRUE(waitForStateLoad(restored));
    expectSaved("after the load");

    // Under host automation "Scratch" is the host's value, and the state keeps it.
    juce::MemoryBlock automated;
    {
        VantorelProcessor source;
        source.setToUseAutomation(true);
        // 0.8 is a host position, not a speed; both the setter and the comparison below work in
        // the 0 to 1 range.
        source.getParameters()[1]->setValue(0.8f);
        source.getStateInformation(automated);
    }
    VantorelProcessor fromAutomated;
    fromAutomated.setStateInformation(automated.getData(), static_cast<int>(automated.getSize()));
    ASSERT_TRUE(waitForStateLoad(fromAutomated));
    EXPECT_NEAR(fromAutomated.getParameters()[1]->getValue(), 0.8f, 1.0e-5f);
}

// Every continuous parameter the deck's and the players' scenes hold comes back as the very value saved:
// a stored plain value taken through a host position and back would move by a few float steps.
TEST(VantorelProcessor, AStateRestoresEveryParameterOfTheDeckAndPlayersBitForBit)
{
    // The deck first, then the five players in order. Both instances are listed the same way, so
    // equal indices mean the same object in the comparison below.
    const auto objectsOf = [](VantorelProcessor& processor) {
        juce::Array<InternalPlugin*> objects { processor.getDeck() };
        for (int i = 0; i < 5; ++i)
            objects.add(processor.getSampler(i));
        return objects;
    };
    VantorelProcessor source;
    // A loaded deck is in sync, not slicing and untouched whatever its scene held, and it writes its speed
    // ("Scratch", which the host's state keeps as a host position) every block.
    juce::Array<const MidiParam*> setByTheLoad;
    for (const auto index :
         { Turntable::syncParam, Turntable::sliceTriggerParam, Turntable::touchParam, Turntable::scratchParam })
        setByTheLoad.add(&source.getDeck()->param(index));
    // Takes the source's parameters only: setByTheLoad holds pointers into the source, so the same
    // parameter of another instance would not be recognised as excluded.
    const auto inScene = [&](const MidiParam& p) {
        return p.getSettingsMode() == MidiParam::sceneOnly && ! p.isMetaParameter() && ! p.isDiscrete()
               && p.getButtonMode() == MidiParam::continuous && ! setByTheLoad.contains(&p);
    };

    juce::Random random(11);
    for (auto* object : objectsOf(source))
        for (auto* p : object->getParamArray())
            if (inScene(*p))
                p->setValue(random.nextFloat());
    juce::MemoryBlock saved;
    source.getStateInformation(saved);

    VantorelProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_TRUE(waitForStateLoad(restored));
    const auto sources = objectsOf(source), restoredObjects = objectsOf(restored);
    int compared = 0;
    for (int o = 0; o < sources.size(); ++o)
        for (int i = 0; i < sources[o]->getNumParams(); ++i)
            if (auto* p = sources[o]->getMidiParam(i); inScene(*p))
            {
                // EXPECT_EQ on floats allows no tolerance, unlike EXPECT_FLOAT_EQ, which would
                // accept a difference of a few float steps.
                EXPECT_EQ(restoredObjects[o]->getMidiParam(i)->getParamValue(), p->getParamValue())
                    << sources[o]->getName() << " " << p->getName(64);
                ++compared;
            }
    // Guards the filter: if it matched next to nothing, the loop above would pass without having
    // compared anything.
    EXPECT_GT(compared, 20);
}

// A host may read its parameters at any moment after a restore, and the load job unloads and reloads each
// player on other threads meanwhile: a reader beside it never sees any value other than the restored one.
TEST(VantorelProcessor, HostValuesHoldWhileTheRestoredStateLoads)
{
    juce::MemoryBlock saved;
    juce::Array<float> values;
    {
        VantorelProcessor source;
        juce::Random random(5);
        for (auto* p : source.getParameters())
        {
            // Positions from 0.1 up to 0.9, so a continuous parameter that drops to either end for
            // a moment is at least 0.1 off, far beyond the reader's tolerance.
            p->setValue(0.1f + 0.8f * random.nextFloat());
            values.add(p->getValue());
        }
        source.getStateInformation(saved);
    }

    VantorelProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    std::atomic<bool> loaded { false };
    // -1 stands for no stray value seen. The reader stops after the first pass that finds one; if
    // that pass finds several, the last is reported.
    std::atomic<int> strayParameter { -1 };
    std::atomic<float> strayValue { 0.0f };
    // Reads without pause beside the load. It shares the values array with the main thread without
    // a lock, which holds as long as neither thread changes the array while the reader runs.
    std::thread reader([&] {
        while (! loaded.load() && strayParameter.load() < 0)
        {
            for (int i = 0; i < values.size(); ++i)
                if (const auto v = restored.getParameters()[i]->getValue(); std::abs(v - values[i]) > 1.0e-5f)
                {
                    strayValue = v;
                    strayParameter = i;
                }
            std::this_thread::yield();
        }
    });
    // Kept in a variable and checked after the join: an ASSERT here would leave the test with the
    // thread still joinable, and destroying such a std::thread ends the program.
    const bool applied = waitForStateLoad(restored);
    loaded = true;
    reader.join();
    EXPECT_TRUE(applied);
    EXPECT_EQ(strayParameter.load(), -1) << "read " << strayValue.load() << " for "
                                         << values[juce::jmax(0, strayParameter.load())];
}

TEST(VantorelProcessor, OwnBypassKeepsTheHostParameterSetUnchanged)
{
    VantorelProcessor processor;
    auto* bypass = processor.getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_FALSE(processor.getParameters().contains(bypass));

    processor.setRateAndBufferSizeDetails(48000.0, 64);
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    // One sample of 4.0 in silence: any gain, limiting or delay on the way would change what is
    // read at the same index.
    buffer.setSample(0, 10, 4.0f); // far above the limiter's threshold
    juce::MidiBuffer midi;
    // Bypass through the parameter, with the ordinary processBlock still called, so the processor
    // itself has to pass the input through.
    bypass->setValue(1.0f);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getSample(0, 10), 4.0f);
}

// The bypass is the host's: its state keeps it, and a preset (the same node without the chunk) leaves it alone.
TEST(VantorelProcessor, HostStateRestoresBypassAndAnOlderStateRestoresItOff)
{
    // Saves a fresh instance's state. For the older form it parses the bytes as a ValueTree, drops
    // the "bypass" property from the child named after the plugin's ID, and writes the tree out
    // again, so the two forms differ in that property alone.
    const auto stateWithBypass = [](bool bypassed, bool asOlderVersion) {
        VantorelProcessor source;
        source.getBypassParameter()->setValue(bypassed ? 1.0f : 0.0f);
        juce::MemoryBlock state;
        source.getStateInformation(state);
        if (! asOlderVersion)
            return state;
        auto tree = juce::ValueTree::readFromData(state.getData(), state.getSize());
        tree.getChildWithName(source.getPlugID()).removeProperty("bypass", nullptr);
        juce::MemoryOutputStream older;
        tree.writeToStream(older);
        return older.getMemoryBlock();
    };

    struct Case
    {
        const char* what;
        bool saved, olderVersion, before, after;
    };
    // In each case the value before the restore is the opposite of the one expected after it, so a
    // restore that left the bypass alone would fail. The third case has no stored value to read
    // and has to fall back to off.
    for (const auto& c : { Case { "on, restored while off", true, false, false, true },
                           Case { "off, restored while on", false, false, true, false },
                           Case { "older, saved while on", true, true, true, false } })
    {
        const auto state = stateWithBypass(c.saved, c.olderVersion);
        VantorelProcessor restored;
        restored.getBypassParameter()->setValue(c.before ? 1.0f : 0.0f);
        restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        ASSERT_TRUE(waitForStateLoad(restored)) << c.what;
        EXPECT_EQ(restored.getBypassParameter()->getValue(), c.after ? 1.0f : 0.0f) << c.what;

        juce::MemoryBlock again;
        restored.getStateInformation(again);
        // Compared byte by byte with the state of a fresh instance, so nothing particular to one
        // instance or moment may enter the state. For the older state it also shows that the
        // property is back, set to off.
        EXPECT_TRUE(again == stateWithBypass(c.after, false)) << c.what << ": saves what it restored";
    }

    VantorelProcessor withPreset;
    juce::ValueTree preset("preset");
    withPreset.saveToTree(preset);
    EXPECT_FALSE(preset.getChildWithName(withPreset.getPlugID()).hasProperty("bypass"));
    // Switched on after the preset was saved with it off, so a preset that carried the bypass
    // would turn it off again.
    withPreset.getBypassParameter()->setValue(1.0f);
    withPreset.loadFromTree(preset);
    ASSERT_TRUE(waitForStateLoad(withPreset));
    EXPECT_EQ(withPreset.getBypassParameter()->getValue(), 1.0f);
}

// No block runs while bypassed, so nothing closes the loading fade: a state applies without waiting for it.
TEST(VantorelProcessor, ABypassedProcessorAppliesAStateWithoutWaitingForTheFade)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto& vantorel = dynamic_cast<VantorelProcessor&>(*processor);
    processor->setRateAndBufferSizeDetails(48000.0, 480);
    processor->prepareToPlay(48000.0, 480);
    juce::AudioBuffer<float> buffer(2, 480);
    buffer.clear();
    juce::MidiBuffer midi;
    // Ten blocks of 480 samples at 48 kHz, 100 ms in all. The fade has to be open here, because a
    // load that found it closed would have nothing to wait for and the timing below would show
    // nothing.
    for (int b = 0; b < 10; ++b) // opens the fade that preparation closed
        processor->processBlock(buffer, midi);
    ASSERT_FALSE(vantorel.isLoadingFadeClosed());

    // Set before the state is saved, so the restore brings the same value back and the processor
    // stays bypassed throughout the load.
    vantorel.getBypassParameter()->setValue(1.0f);
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_TRUE(waitForStateLoad(vantorel));
    // The limit lies below the 500 ms at which the wait gives up, so a load that sat the wait out
    // cannot pass as a quick one.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 400.0) << "the fade wait gives up after 500 ms";
    processor->releaseResources();
}

TEST(VantorelProcessor, AcceptsTwoToFourChannelsPerSide)
{
    VantorelProcessor processor;
    struct Case
    {
        int inputs, outputs;
        bool accepted;
    };
    // Each side may have 2 to 4 channels on its own account, so 2 in with 4 out is accepted; the
    // refused layouts each break the limit on one side, below it or above it.
    const Case cases[] = { { 2, 2, true },  { 4, 4, true },  { 2, 4, true },
                           { 1, 2, false }, { 2, 5, false }, { 0, 2, false } };
    for (const auto& c : cases)
        EXPECT_EQ(processor.checkBusesLayoutSupported(layoutOf(c.inputs, c.outputs)), c.accepted)
            << c.inputs << " in, " << c.outputs << " out";

    // Channel indices start at 0: index 3 is the right channel of the second stereo pair, and
    // index 4 is past the last name. Output names count from 1, so index 1 is "2".
    EXPECT_EQ(processor.getInputChannelName(3), "Vinyl 2-R");
    EXPECT_EQ(processor.getInputChannelName(4), "none");
    EXPECT_EQ(processor.getOutputChannelName(1), "2");
}

TEST(VantorelProcessor, SteadyBlocksAreFiniteAndAllocateNothing)
{
    VantorelProcessor processor;
    processor.setRateAndBufferSizeDetails(44100.0, 512);
    processor.prepareToPlay(44100.0, 512);
    EXPECT_EQ(processor.getSharedData().getInternalBlockSize(), 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(7);
    const auto fillNoise = [&] {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    };

    // One block goes through before the counting starts, so whatever is set up on first use does
    // not count against the steady blocks.
    fillNoise();
    processor.processBlock(buffer, midi);

    size_t allocations = 0;
    for (int block = 0; block < 100; ++block)
    {
        fillNoise();
        // Cycles through all seven host parameters, so parameter changes are covered as well. The
        // change is made outside the counted span, which holds processBlock alone; what follows
        // from it inside the block is counted.
        processor.getMidiParam(block % 7)->setValue(random.nextFloat());
        AllocationCounter::start();
        processor.processBlock(buffer, midi);
        allocations += AllocationCounter::stop();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    EXPECT_EQ(allocations, 0u);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

TEST(VantorelProcessor, PreparationStoresTheHostRateForBarLengthsBesideTheInternalRate)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto& vantorel = dynamic_cast<VantorelProcessor&>(*processor);
    auto& shared = vantorel.getSharedData();
    ScriptedPlayHead host;
    host.sampleRate = 48000.0;
    host.bpm = 120.0;
    host.numerator = 3;
    // The processor keeps the bare pointer, and host is declared later and so destroyed first; the
    // pointer has to be cleared before the test ends.
    processor->setPlayHead(&host);
    processor->setRateAndBufferSizeDetails(48000.0, 256);
    processor->prepareToPlay(48000.0, 256);

    EXPECT_DOUBLE_EQ(shared.getDeviceSampleRate(), 48000.0);
    EXPECT_FLOAT_EQ(shared.getInternalSampleRate(), 96000.0f) << "the master's oversampled rate stays published";
    EXPECT_EQ(shared.getInternalBlockSize(), 512);

    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    // At 120 bpm a beat lasts 0.5 s, or 24000 samples at 48 kHz, so three make 72000. Using the
    // internal 96 kHz by mistake would give 144000.
    EXPECT_EQ(shared.getMeasureLengthSamples(), 72000) << "three beats at 120 bpm and the host's 48 kHz";

    processor->setPlayHead(nullptr);
    processor->releaseResources();
    // Puts the shared data's device rate back to 44100, as other holders of the same data would
    // otherwise go on reading this test's 48 kHz.
    shared.setDeviceSampleRate(44100.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// A new instance loads its settings on its own job, which a host's restore may come before: the settings
// must not put the crossfader back in the middle under the host's restored value.
TEST(VantorelProcessor, SettingsLoadedAfterARestoreKeepTheRestoredCrossfader)
{
    juce::MemoryBlock saved;
    {
        VantorelProcessor source;
        // Far from the middle position of 0.5, so a crossfader put back there could not pass for
        // the restored one.
        source.getParameters()[0]->setValue(0.9f);
        source.getStateInformation(saved);
    }
    VantorelProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_TRUE(waitForStateLoad(restored));
    // Called directly once the restore is complete, which fixes the order under test instead of
    // leaving it to the timing of the instance's own job.
    restored.loadSettings();
    EXPECT_NEAR(restored.getParameters()[0]->getValue(), 0.9f, 1.0e-5f);
}
