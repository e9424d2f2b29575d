// Loads the built VST3 bundle through JUCE's VST3 host, as a host application would, and checks what a host
// sees across the binary boundary.
#include "host/AudioRuns.h"
#include "support/AllocationCounter.h"
#include "support/Meters.h"
#include "support/ProcessorFixture.h"
#include "support/Signals.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{
const juce::StringArray expectedParameterNames { "Crossfade", "Scratch", "Play 1", "Play 2",
                                                 "Play 3",    "Play 4",  "Play 5" };

std::unique_ptr<juce::AudioPluginInstance> load(double sampleRate = 44100.0, int blockSize = 512)
{
    juce::String error;
    auto instance = Vst3Host::createInstance(sampleRate, blockSize, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

// The parameters a host lists for automation: the automatable ones apart from the bypass switch. (JUCE's
// VST3 wrapper also adds a bypass and 2048 non-automatable "MIDI CC" stand-ins for controller input.)
juce::Array<juce::AudioProcessorParameter*> hostParameters(juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p->isAutomatable() && p != instance.getBypassParameter())
            result.add(p);
    return result;
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    return state;
}

// JUCE's VST3 wrapper ends a plug-in's state with its own section: 8 zero bytes, a value tree, the tree's
// size as 8 bytes and the text "JUCEPrivateData".
juce::MemoryBlock withPrivateSection(const juce::MemoryBlock& pluginState, const juce::MemoryBlock& tree)
{
    juce::MemoryOutputStream out;
    out.write(pluginState.getData(), pluginState.getSize());
    out.writeInt64(0);
    out.write(tree.getData(), tree.getSize());
    out.writeInt64(static_cast<juce::int64>(tree.getSize()));
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

// The plug-in's own part of a component state: what comes before the wrapper's section, which holds no tree
// since the plug-in offers its own bypass.
constexpr size_t emptyPrivateSectionSize = 8 + 8 + 15;

juce::MemoryBlock pluginPartOf(const juce::MemoryBlock& component)
{
    if (component.getSize() < emptyPrivateSectionSize)
        return {};
    return { component.getData(), component.getSize() - emptyPrivateSectionSize };
}

// A component state without the host's "Scratch": the deck writes its momentary speed there with every block
// (and a write still pending from the last block may land after a restore), so only the other values and the
// scenes say whether two instances hold the same state.
juce::MemoryBlock withoutDeckSpeed(const juce::MemoryBlock& component)
{
    const auto own = pluginPartOf(component);
    auto tree = juce::ValueTree::readFromData(own.getData(), own.getSize());
    auto values = tree.getChildWithName("Vantorel").getChildWithName("hostParameters");
    values.removeChild(values.getChildWithProperty("name", "Scratch"), nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

// Runs blocks and delivers messages until done() holds (false after 20 s): the plug-in applies a state on its
// own thread after a message-thread post, as late as a busy machine runs that thread, and the wrapper hands
// the new values to the host with the next processed block.
bool processUntil(ProcessorFixture& fixture, const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (! done() && juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        fixture.processBlocks(1);
    }
    return done();
}

// The component state without "Scratch" as text, once five saves 20 ms apart agree: a start-up or a restore
// goes on on the plug-in's threads after the call that began it, for seconds under a sanitizer on a busy
// machine. Text, so that a failing comparison shows what differs.
juce::String settledStateText(juce::AudioPluginInstance& instance, ProcessorFixture& fixture)
{
    const auto text = [&] {
        const auto tree = withoutDeckSpeed(Vst3State::componentOf(stateOf(instance)));
        return juce::ValueTree::readFromData(tree.getData(), tree.getSize()).toXmlString();
    };
    auto previous = text();
    for (int agreeing = 0, tries = 0; agreeing < 5 && tries < 500; ++tries)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        fixture.processBlocks(1);
        auto next = text();
        agreeing = next == previous ? agreeing + 1 : 0;
        previous = std::move(next);
    }
    return previous;
}

} // namespace

TEST(Vst3Harness, TheBundleScansAsVantorel)
{
    juce::String error;
    const auto* description = Vst3Host::description(error);
    ASSERT_NE(description, nullptr) << error;
    EXPECT_EQ(description->name, "Vantorel");
    EXPECT_EQ(description->manufacturerName, "Quorvel Software");
    EXPECT_EQ(description->pluginFormatName, "VST3");
    EXPECT_EQ(description->version, "9.37");
}

TEST(Vst3Harness, BusesAreVinylInAndOutInStereoAndAcceptTwoToFourChannels)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->getBusCount(true), 1);
    ASSERT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getBus(true, 0)->getName(), "Vinyl In");
    EXPECT_EQ(instance->getBus(false, 0)->getName(), "Out");
    EXPECT_EQ(instance->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(instance->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    for (int in = 2; in <= 4; ++in)
        for (int out = 2; out <= 4; ++out)
        {
            auto layout = instance->getBusesLayout();
            layout.inputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(in);
            layout.outputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(out);
            EXPECT_TRUE(instance->checkBusesLayoutSupported(layout)) << in << " in, " << out << " out";
        }

    ProcessorFixture fixture(*instance);
    ASSERT_TRUE(fixture.prepare(48000.0, 256, 4, 4));
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 4);
    fixture.processBlocks(4, [](juce::AudioBuffer<float>& block, int b) { Signals::whiteNoise(block, b, 0.5f); });
    EXPECT_TRUE(Meters::health(fixture.getBuffer()).allClean());
}

TEST(Vst3Harness, HostParametersAreTheSevenInOrder)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    juce::StringArray names;
    for (auto* p : hostParameters(*instance))
        names.add(p->getName(64));
    EXPECT_EQ(names, expectedParameterNames) << names.joinIntoString(", ");
}

TEST(Vst3Harness, ParameterTextRoundTrips)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    for (auto* p : hostParameters(*instance))
        for (float value : { 0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f })
        {
            const auto text = p->getText(value, 64);
            const auto parsed = p->getValueForText(text);
            EXPECT_NEAR(parsed, value, 0.01) << p->getName(64) << " \"" << text << "\"";
            EXPECT_EQ(p->getText(parsed, 64), text) << p->getName(64);
        }
}

// "Scratch" reads back the deck's speed once blocks run: the other values come back as they were, and a
// restored state, once settled, saves the same bytes after a second restore.
TEST(Vst3Harness, StateRestoresTheValuesAndSavesAgainByteForByte)
{
    auto source = load();
    ASSERT_NE(source, nullptr);
    const auto parameters = hostParameters(*source);
    juce::Random random(2024);
    for (auto* p : parameters)
    {
        // "Play 1" to "Play 5" are the sample players' launch triggers, which a state never presses.
        if (p->getName(64).startsWith("Play "))
            continue;
        // A stepped parameter holds only values on its steps.
        auto value = random.nextFloat();
        if (const auto steps = p->getNumSteps(); p->isDiscrete() && steps > 1)
            value = std::round(value * static_cast<float>(steps - 1)) / static_cast<float>(steps - 1);
        p->setValue(value);
    }
    const auto saved = stateOf(*source);
    EXPECT_EQ(stateOf(*source), saved) << "saving twice gives the same bytes";

    const auto restoreAndSettle = [&](const juce::MemoryBlock& state, juce::AudioPluginInstance& into) {
        ProcessorFixture fixture(into);
        EXPECT_TRUE(fixture.prepare(44100.0, 512));
        into.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        const auto restoredParameters = hostParameters(into);
        processUntil(fixture, [&] {
            for (int i = 2; i < parameters.size(); ++i)
                if (std::abs(restoredParameters[i]->getValue() - parameters[i]->getValue()) > 0.001f)
                    return false;
            return true;
        });
        fixture.processBlocks(200); // the deck's speed settles
        for (int i = 2; i < parameters.size(); ++i)
            EXPECT_NEAR(restoredParameters[i]->getValue(), parameters[i]->getValue(), 0.001)
                << parameters[i]->getName(64);
        EXPECT_NEAR(restoredParameters[0]->getValue(), parameters[0]->getValue(), 0.001) << "Crossfade";
        return stateOf(into);
    };

    auto first = load();
    ASSERT_NE(first, nullptr);
    const auto settled = restoreAndSettle(saved, *first);
    auto second = load();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(withoutDeckSpeed(Vst3State::componentOf(restoreAndSettle(settled, *second))),
              withoutDeckSpeed(Vst3State::componentOf(settled)))
        << "a restored, settled instance saves the same bytes";
}

// A host reads its parameters back right after restoring a state, before any block or load job has run:
// all seven, the crossfader (a setting no scene keeps) and the launch buttons included, are as they were.
TEST(Vst3Harness, EveryHostParameterReadsBackAtOnceAfterARestore)
{
    auto source = load();
    ASSERT_NE(source, nullptr);
    const auto parameters = hostParameters(*source);
    juce::Random random(77);
    for (auto* p : parameters)
    {
        auto value = random.nextFloat();
        if (const auto steps = p->getNumSteps(); p->isDiscrete() && steps > 1)
            value = std::round(value * static_cast<float>(steps - 1)) / static_cast<float>(steps - 1);
        p->setValue(value);
    }
    const auto saved = stateOf(*source);

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const auto restoredParameters = hostParameters(*restored);
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR(restoredParameters[i]->getValue(), parameters[i]->getValue(), 0.001) << parameters[i]->getName(64);
}

TEST(Vst3Harness, DamagedStateIsSurvived)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    const auto parameters = hostParameters(*instance);
    const auto goodHostState = stateOf(*instance);
    const auto good = Vst3State::componentOf(goodHostState);
    ASSERT_GT(good.getSize(), 0u);

    const auto ownPart = pluginPartOf(good);
    ASSERT_GT(ownPart.getSize(), 0u);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> damaged;
    damaged.emplace_back("empty", juce::MemoryBlock());
    for (auto length : { size_t(1), good.getSize() / 3, good.getSize() / 2, good.getSize() - 1 })
        damaged.emplace_back("truncated to " + juce::String(static_cast<int>(length)),
                             juce::MemoryBlock(good.getData(), length));
    juce::Random random(77);
    for (int i = 0; i < 20; ++i)
    {
        juce::MemoryBlock garbage(static_cast<size_t>(1 + random.nextInt(300)));
        random.fillBitsRandomly(garbage.getData(), garbage.getSize());
        damaged.emplace_back("garbage " + juce::String(i), garbage);
    }
    const unsigned char hostileTree[] = { 'A', 0, 4, 0xf0, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 0 };
    damaged.emplace_back("hostile private tree",
                         withPrivateSection(ownPart, juce::MemoryBlock(hostileTree, sizeof(hostileTree))));

    ProcessorFixture fixture(*instance);
    ASSERT_TRUE(fixture.prepare(44100.0, 512));
    for (const auto& [what, component] : damaged)
    {
        SCOPED_TRACE(what);
        const auto hostState = Vst3State::hostStateWith(component);
        instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
        for (auto* p : parameters)
        {
            const auto value = p->getValue();
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << p->getName(64) << " = " << value;
        }
        fixture.processBlocks(2, [](juce::AudioBuffer<float>& block, int b) { Signals::whiteNoise(block, b, 0.5f); });
        EXPECT_TRUE(Meters::health(fixture.getBuffer()).allClean());
    }

    // A good state still loads afterwards.
    instance->setStateInformation(goodHostState.getData(), static_cast<int>(goodHostState.getSize()));
    EXPECT_EQ(withoutDeckSpeed(Vst3State::componentOf(stateOf(*instance))), withoutDeckSpeed(good));
}

// "Bypass" is a host parameter like the seven: the state keeps it, and a state saved before it was kept
// restores it off.
TEST(Vst3Harness, StateRestoresBypassOnAndOffAndAnOlderStateRestoresItOff)
{
    const auto stateWithBypass = [](bool bypassed) {
        auto source = load();
        ProcessorFixture fixture(*source);
        EXPECT_TRUE(fixture.prepare(44100.0, 512));
        source->getBypassParameter()->setValue(bypassed ? 1.0f : 0.0f);
        fixture.processBlocks(1); // the host side hands the change over with a block
        auto settled = settledStateText(*source, fixture);
        return std::make_pair(stateOf(*source), std::move(settled));
    };
    const auto asSavedBeforeBypassWasKept = [](const juce::MemoryBlock& hostState) {
        const auto own = pluginPartOf(Vst3State::componentOf(hostState));
        auto tree = juce::ValueTree::readFromData(own.getData(), own.getSize());
        tree.getChildWithName("Vantorel").removeProperty("bypass", nullptr);
        juce::MemoryOutputStream older;
        tree.writeToStream(older);
        return Vst3State::hostStateWith(withPrivateSection(older.getMemoryBlock(), {}));
    };

    struct Case
    {
        const char* what;
        bool saved, olderVersion, before, after;
    };
    for (const auto& c : { Case { "on, restored while off", true, false, false, true },
                           Case { "off, restored while on", false, false, true, false },
                           Case { "older, saved while on", true, true, true, false } })
    {
        SCOPED_TRACE(c.what);
        auto state = stateWithBypass(c.saved).first;
        if (c.olderVersion)
            state = asSavedBeforeBypassWasKept(state);

        auto restored = load();
        ASSERT_NE(restored, nullptr);
        ProcessorFixture fixture(*restored);
        ASSERT_TRUE(fixture.prepare(44100.0, 512));
        auto* bypass = restored->getBypassParameter();
        bypass->setValue(c.before ? 1.0f : 0.0f);
        fixture.processBlocks(1);
        restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        const float expected = c.after ? 1.0f : 0.0f;
        EXPECT_TRUE(processUntil(fixture, [&] { return bypass->getValue() == expected; })) << bypass->getValue();
        EXPECT_EQ(settledStateText(*restored, fixture), stateWithBypass(c.after).second);
    }
}

namespace
{
// The plug-in's own part of a fresh instance's state, with one parameter of the deck's scene changed.
juce::MemoryBlock stateWithDeckValue(const juce::String& parameter, float value)
{
    auto source = load();
    const auto own = pluginPartOf(Vst3State::componentOf(stateOf(*source)));
    auto tree = juce::ValueTree::readFromData(own.getData(), own.getSize());
    auto deck = tree.getChildWithName("Vantorel").getChildWithName("turntableManager").getChildWithName("Turntable0");
    EXPECT_TRUE(deck.getChildWithName(parameter).isValid()) << parameter;
    deck.getChildWithName(parameter).setProperty("value", value, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return Vst3State::hostStateWith(out.getMemoryBlock());
}
} // namespace

// The host's "Scratch" is the deck's speed: fast-forward and rewind from a restored state reach it.
TEST(Vst3Harness, ScratchFollowsTheDecksSpeedFromARestoredState)
{
    const juce::NormalisableRange<float> scratchRange { -8.0f, 8.0f, 0.0f, 0.33f, true };
    struct Case
    {
        const char* button;
        float speed;
    };
    for (const auto& c : { Case { "FF", 4.0f }, Case { "Rew", -4.0f } })
    {
        SCOPED_TRACE(c.button);
        const auto state = stateWithDeckValue(c.button, 1.0f);
        auto instance = load();
        ASSERT_NE(instance, nullptr);
        ProcessorFixture fixture(*instance);
        ASSERT_TRUE(fixture.prepare(44100.0, 512));
        instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        auto* scratch = hostParameters(*instance)[1];
        const auto plain = [&] { return scratchRange.convertFrom0to1(scratch->getValue()); };
        processUntil(fixture, [&] { return std::abs(plain() - c.speed) < 0.01f; });
        fixture.processBlocks(static_cast<int>(0.5 * 44100.0 / 512));
        EXPECT_NEAR(plain(), c.speed, 0.01f);
    }
}

// The input is the timecode carrier: not a sample of it reaches "Out", from the first block after preparation
// on, and while a state is restored.
TEST(Vst3Harness, NoiseOnTheVinylInputGivesExactZerosOnTheOutput)
{
    auto instance = load(48000.0, 256);
    ASSERT_NE(instance, nullptr);
    ProcessorFixture fixture(*instance);
    juce::Random random(9);
    float peak = 0.0f;
    const auto noise = [&](juce::AudioBuffer<float>& block, int) { Signals::whiteNoise(block, random, 0.5f); };
    const auto watch = [&](const juce::AudioBuffer<float>& block, const juce::MidiBuffer&, int) {
        for (int c = 0; c < 2; ++c)
            peak = juce::jmax(peak, block.getMagnitude(c, 0, block.getNumSamples()));
    };

    ASSERT_TRUE(fixture.prepare(48000.0, 256));
    fixture.processBlocks(20, noise, watch); // more than the 50 ms after preparation
    EXPECT_EQ(peak, 0.0f) << "after preparation";

    const auto state = stateOf(*instance);
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (int wait = 0; wait < 100; ++wait)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        fixture.processBlocks(1, noise, watch);
    }
    EXPECT_EQ(peak, 0.0f) << "during a state restore";
}

// Audio through the VST3 boundary. (JUCE 7.0.5's VST3 wrapper itself allocates once per block, copying a
// channel map: allocation counts through the boundary are compared with a bare JUCE plug-in's.)
class Vst3HarnessAudio : public ::testing::TestWithParam<AudioRun>
{
protected:
    void SetUp() override
    {
        instance = load(run.sampleRate, run.blockSize);
        ASSERT_NE(instance, nullptr);
        fixture = std::make_unique<ProcessorFixture>(*instance);
        ASSERT_TRUE(fixture->prepare(run.sampleRate, run.blockSize));
    }

    const AudioRun run = GetParam();
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ProcessorFixture> fixture;
};

TEST_P(Vst3HarnessAudio, NoiseGivesOnlyFiniteNormalOutput)
{
    juce::Random random(static_cast<juce::int64>(run.sampleRate) + run.blockSize);
    Meters::SampleHealth health;
    fixture->processBlocks(
        run.numBlocks, [&](juce::AudioBuffer<float>& block, int) { Signals::whiteNoise(block, random, 0.5f); },
        [&](const juce::AudioBuffer<float>& block, const juce::MidiBuffer&, int) { health += Meters::health(block); });

    EXPECT_EQ(health.nans, 0);
    EXPECT_EQ(health.infinities, 0);
    EXPECT_EQ(health.subnormals, 0);
}

// Hosts change parameters between blocks and send blocks shorter than the prepared maximum.
TEST_P(Vst3HarnessAudio, ParameterFuzzingWhileProcessingKeepsTheOutputClean)
{
    const auto parameters = hostParameters(*instance);
    ASSERT_FALSE(parameters.isEmpty());

    juce::Random random(static_cast<juce::int64>(run.sampleRate) * 7 + run.blockSize);
    Meters::SampleHealth health;
    for (int block = 0; block < run.numBlocks; ++block)
    {
        for (int changes = random.nextInt(4); --changes >= 0;)
        {
            const float extremes[] = { 0.0f, 1.0f, random.nextFloat() };
            parameters[random.nextInt(parameters.size())]->setValue(extremes[random.nextInt(3)]);
        }
        const auto length = block % 3 == 0 ? run.blockSize : 1 + random.nextInt(run.blockSize);
        fixture->getBuffer().setSize(fixture->getBuffer().getNumChannels(), length, false, false, true);
        Signals::whiteNoise(fixture->getBuffer(), random, 0.5f);
        fixture->processBlock(length);
        health += Meters::health(fixture->getBuffer());
    }
    EXPECT_TRUE(health.allClean()) << health.nans << " NaN, " << health.infinities << " Inf, " << health.subnormals
                                   << " subnormal";
}

INSTANTIATE_TEST_SUITE_P(Vst3Harness, Vst3HarnessAudio, ::testing::ValuesIn(standardAudioRuns));

// JUCE's two sides of the VST3 boundary allocate on their own: the host side on the first block after a
// preparation, the wrapper on every block (it copies its channel maps). The test gain is built with the
// same JUCE, so it allocates exactly that much: anything above it is the plug-in's own.
TEST(Vst3Harness, EveryBlockAfterEachPreparationAllocatesNoMoreThanABareJucePlugin)
{
    juce::String error;
    auto bare = Vst3Host::createInstance(Vst3Host::testGainBundle(), 44100.0, 512, error);
    ASSERT_NE(bare, nullptr) << error;
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    ProcessorFixture baseline(*bare), fixture(*instance);

    juce::Random random(5);
    const auto allocationsOfOneBlock = [&random](ProcessorFixture& f) {
        Signals::whiteNoise(f.getBuffer(), random, 0.5f);
        AllocationCounter::Scope scope;
        f.processBlock();
        return scope.count();
    };
    for (const auto& run : successivePreparations)
    {
        ASSERT_TRUE(baseline.prepare(run.sampleRate, run.blockSize));
        ASSERT_TRUE(fixture.prepare(run.sampleRate, run.blockSize));
        for (int block = 0; block < run.numBlocks; ++block)
        {
            const auto allowed = allocationsOfOneBlock(baseline);
            EXPECT_EQ(allocationsOfOneBlock(fixture), allowed)
                << run.sampleRate << " Hz, " << run.blockSize << " samples, block " << block;
        }
    }
}
