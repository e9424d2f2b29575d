// Bundle instances that a host drops at any moment: made and destroyed at once (the way a host scans), or
// restored and destroyed while their settings and state still load, on an idle machine and with every core
// kept busy. The settings are a user's who built chains: four deck slots and two in every player's chain.
#include "support/BusyCores.h"
#include "support/MessagePump.h"
#include "support/OfflineBundle.h"
#include "support/SineWavFile.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"

#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "framework/shared/ServiceSettings.h"
#include "framework/shared/SettingsFile.h"
#include "framework/util/Folders.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr int instancesPerPattern = 20;
constexpr double longestTeardownMs = 2000.0;
constexpr int deckSlots = 4, playerSlots = 2, players = 5;
const juce::String productName { "Vantorel" };

// The stored settings this run replaces, put back when it ends.
class SettingsOfAUserWithChains
{
public:
    SettingsOfAUserWithChains() : file(SettingsFile::forProduct(productName))
    {
        hadFile = file.loadFileAsData(previous);
        juce::ValueTree settings(productName);
        // Offline, as every bundle instance of the test process is (see IsolatedHome.cpp).
        settings.setProperty(ServiceSettings::serviceAddressId, OfflineBundle::serviceAddress, nullptr);
        settings.setProperty(InternalPlugin::pluginNameId, productName, nullptr);
        settings.getOrCreateChildWithName(TurntableManager::settingsNodeId, nullptr)
            .getOrCreateChildWithName("turntable0", nullptr)
            .setProperty("numOfEffects", deckSlots, nullptr);
        for (int i = 0; i < players; ++i)
            settings.getOrCreateChildWithName("samplePlayer" + juce::String(i), nullptr)
                .setProperty("numOfEffects", playerSlots, nullptr);
        written = SettingsFile::write(settings, file);
    }

    ~SettingsOfAUserWithChains()
    {
        if (hadFile)
            file.replaceWithData(previous.getData(), previous.getSize());
        else
            file.deleteFile();
    }

    // The chain sizes as the file holds them now: what a save wrote back, if any.
    juce::Array<int> storedSlotCounts() const
    {
        const auto stored = SettingsFile::read(file);
        juce::Array<int> counts;
        counts.add(stored.getChildWithName(TurntableManager::settingsNodeId)
                       .getChildWithName("turntable0")
                       .getProperty("numOfEffects", -1));
        for (int i = 0; i < players; ++i)
            counts.add(stored.getChildWithName("samplePlayer" + juce::String(i)).getProperty("numOfEffects", -1));
        return counts;
    }

    bool written = false;

private:
    juce::File file;
    juce::MemoryBlock previous;
    bool hadFile = false;
};

bool loadBuiltIn(EffectsHost& chain, int slot, int type)
{
    const std::unique_ptr<InternalPlugin> probe(InternalPlugin::CreatePluginInstance(type));
    if (probe == nullptr)
        return false;
    const auto known = KnownPlugins::findType(probe->getPluginDescription().createIdentifierString());
    auto description = known != nullptr ? *known : probe->getPluginDescription();
    auto ref = chain.getPluginRef(slot);
    ref->loadPlugin(description, true);
    return pumpMessagesUntil([&ref] { return ref->isLoaded(); }, 20000);
}

// The component state of a main processor made here: built-in effects in the deck's four slots, a clip in
// each of the five players and an effect in each player's chain. Empty, with the reason, on failure.
juce::MemoryBlock stateWithChainsAndClips(const juce::File& clipFolder, juce::String& error)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* main = dynamic_cast<VantorelProcessor*>(processor.get());
    if (main == nullptr || main->getDeck() == nullptr || main->getDeck()->getEffectsHost() == nullptr)
    {
        error = "no main processor with a deck chain";
        return {};
    }

    const int deckTypes[deckSlots] = { 43, 4, 15, 40 }; // gain, delay, chorus, compressor
    for (int slot = 0; slot < deckSlots; ++slot)
        if (! loadBuiltIn(*main->getDeck()->getEffectsHost(), slot, deckTypes[slot]))
        {
            error = "deck slot " + juce::String(slot) + " took no effect";
            return {};
        }

    const int playerTypes[players] = { 17, 18, 37, 43, 4 }; // crusher, overdrive, tremolo, gain, delay
    for (int i = 0; i < players; ++i)
    {
        auto* player = main->getSampler(i);
        const auto clip = writeSineWav(clipFolder.getChildFile("clip" + juce::String(i) + ".wav"), 44100.0, 2.0,
                                       220.0 * (i + 1));
        player->loadAudio(clip);
        if (! pumpMessagesUntil(
                [player, clip] { return player->getClip().getFile() == clip && ! player->getClip().isThreadRunning(); },
                20000)
            || ! loadBuiltIn(*player->getEffectsHost(), 0, playerTypes[i]))
        {
            error = "player " + juce::String(i) + " took no clip or no effect";
            return {};
        }
    }

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    return state;
}

// How many times longer than its own CPU time a fixed piece of work takes on this thread just now: about 1
// while the machine has a core to spare, more while every core has several threads to run.
double machineSlowdown()
{
    const auto cpuMs = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return 1000.0 * static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1.0e6;
    };
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    const auto cpuBefore = cpuMs();
    volatile double sum = 0.0;
    while (cpuMs() - cpuBefore < 50.0)
        for (int i = 0; i < 10000; ++i)
            sum = sum + std::sqrt(static_cast<double>(i));
    const auto cpu = cpuMs() - cpuBefore;
    return juce::jmax(1.0, (juce::Time::getMillisecondCounterHiRes() - wallBefore) / cpu);
}

struct Teardown
{
    double wallMs = 0.0;
    double allowingForOthersMs = 0.0; // the wall time without the slowdown that other processes caused
};

// Destroys the instance and says how long that took. A teardown waits for the bundle's threads to leave
// what they were doing, so on a machine whose cores all have several threads to run (the suite beside other
// builds) it takes that many times longer through no fault of its own. Past a second it is also measured
// without the slowdown of the moment beyond the one the test makes itself (its own spinning cores halve
// every thread's share), so the load the test is about still counts in full.
Teardown destroy(std::unique_ptr<juce::AudioPluginInstance>& instance, double ownSlowdown)
{
    const auto before = juce::Time::getMillisecondCounterHiRes();
    instance.reset();
    const auto wall = juce::Time::getMillisecondCounterHiRes() - before;
    if (wall <= 1000.0)
        return { wall, wall };
    return { wall, wall / juce::jmax(1.0, machineSlowdown() / ownSlowdown) };
}

// The host's side of the bundle's first value change: the bundle telling the host what a restored state set,
// on the bundle's own message thread, one parameter after another. The first call holds that thread until
// the host has begun to drop the instance (and a few microseconds more, a different number each round), so
// the drop overlaps the rest of the telling every round. It never waits for the drop to end: the bundle may
// rightly hold the drop until this call has left.
class FirstValueHeard : public juce::AudioProcessorListener
{
public:
    explicit FirstValueHeard(int extraMicroseconds) : extra(extraMicroseconds) {}

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        // The host's own refresh after its restore calls here too, on the host's thread.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread() || heard.exchange(true))
            return;
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 2000.0;
        while (! dropping && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        {}
        const auto until = juce::Time::getMillisecondCounterHiRes() + extra / 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {}
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::atomic<bool> heard { false }, dropping { false };

private:
    const int extra;
};

class Vst3Teardown : public ::testing::TestWithParam<bool>
{};
} // namespace

TEST_P(Vst3Teardown, AnInstanceDroppedWhileItTellsTheHostItsRestoredValuesGoesQuietly)
{
    constexpr int rounds = 40, maxExtraMicroseconds = 60;
    constexpr double longestWaitMs = 20000.0;
    juce::String error;
    juce::MemoryBlock hostState;
    {
        auto fresh = Vst3Host::createInstance(44100.0, 512, error);
        ASSERT_NE(fresh, nullptr) << error;
        fresh->getStateInformation(hostState);
    }

    const BusyCores busy(GetParam());
    juce::Random random(89);
    int roundsHeard = 0;
    for (int round = 0; round < rounds; ++round)
    {
        auto instance = Vst3Host::createInstance(44100.0, 512, error);
        ASSERT_NE(instance, nullptr) << error;
        FirstValueHeard listener(random.nextInt(maxExtraMicroseconds));
        instance->addListener(&listener);
        instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));

        // Spinning rather than pumping: the host's own queue plays no part, and the drop follows at once.
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + longestWaitMs;
        while (! listener.heard && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
            std::this_thread::yield();
        roundsHeard += listener.heard ? 1 : 0;
        listener.dropping = true;
        instance.reset();
    }
    // Every round reached the window it is about; surviving them all is the test.
    EXPECT_EQ(roundsHeard, rounds);
}

TEST_P(Vst3Teardown, EveryInstanceGoesWithinTwoSecondsWhateverItWasLoading)
{
    ASSERT_EQ(MakerFolders::getRoots().userApplicationData, MakerFolders::getDefaultRoots().userApplicationData);
    const UniqueTemporaryFolder clips("VantorelTeardown");
    ASSERT_NE(clips.getFile(), juce::File());
    juce::String error;
    // Made before the settings are in place: the processor made here saves its own when it goes.
    const auto component = stateWithChainsAndClips(clips.getFile(), error);
    ASSERT_GT(component.getSize(), 0u) << error;
    const auto hostState = Vst3State::hostStateWith(component);

    const SettingsOfAUserWithChains settings;
    ASSERT_TRUE(settings.written);

    const BusyCores busy(GetParam());
    juce::Random random(89);
    double slowest = 0.0, slowestAllowingForOthers = 0.0;
    const auto measure = [&](std::unique_ptr<juce::AudioPluginInstance>& instance) {
        const auto teardown = destroy(instance, GetParam() ? 2.0 : 1.0);
        slowest = juce::jmax(slowest, teardown.wallMs);
        slowestAllowingForOthers = juce::jmax(slowestAllowingForOthers, teardown.allowingForOthersMs);
    };

    // A scan: made and dropped at once, while the settings job has just begun or is about to.
    for (int i = 0; i < instancesPerPattern; ++i)
    {
        auto instance = Vst3Host::createInstance(44100.0, 512, error);
        ASSERT_NE(instance, nullptr) << error;
        measure(instance);
    }

    // A restore, then gone at some moment of the loads that follow it.
    for (int i = 0; i < instancesPerPattern; ++i)
    {
        auto instance = Vst3Host::createInstance(44100.0, 512, error);
        ASSERT_NE(instance, nullptr) << error;
        instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(random.nextInt(301));
        measure(instance);
    }

    RecordProperty("slowestTeardownMs", juce::roundToInt(slowest));
    EXPECT_LT(slowestAllowingForOthers, longestTeardownMs) << "the slowest took " << slowest << " ms";
    // Whatever each instance had read of the settings when it went, none wrote back a half-read setup.
    EXPECT_EQ(settings.storedSlotCounts(),
              juce::Array<int>({ deckSlots, playerSlots, playerSlots, playerSlots, playerSlots, playerSlots }));
}

INSTANTIATE_TEST_SUITE_P(Machine, Vst3Teardown, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Busy" : "Idle"; });
