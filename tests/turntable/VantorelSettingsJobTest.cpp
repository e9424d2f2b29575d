// The main processor's settings job grows the deck's and the players' chains, which adds slots under the
// message manager's lock. Here a thread of the test holds that lock throughout, as a host's thread does
// while it makes and destroys a plug-in, so the job waits for the message thread until it is stopped.
#include "support/TemporaryMakerFolders.h"

#include "framework/fx/EffectsHost.h"
#include "framework/shared/MySharedData.h"
#include "framework/shared/SettingsFile.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr int deckSlots = 4, playerSlots = 2, players = 5;
constexpr double stopLimitMs = 6000.0; // the owner's own limit for its load/save thread

juce::ValueTree settingsWithChains()
{
    juce::ValueTree settings("Vantorel");
    settings.setProperty(InternalPlugin::pluginNameId, "Vantorel", nullptr);
    settings.getOrCreateChildWithName(TurntableManager::settingsNodeId, nullptr)
        .getOrCreateChildWithName("turntable0", nullptr)
        .setProperty("numOfEffects", deckSlots, nullptr);
    for (int i = 0; i < players; ++i)
        settings.getOrCreateChildWithName("samplePlayer" + juce::String(i), nullptr)
            .setProperty("numOfEffects", playerSlots, nullptr);
    return settings;
}

juce::Array<int> chainSizes(VantorelProcessor& processor)
{
    juce::Array<int> sizes;
    sizes.add(processor.getDeck()->getEffectsHost()->getNumSlots());
    for (int i = 0; i < players; ++i)
        sizes.add(processor.getSampler(i)->getEffectsHost()->getNumSlots());
    return sizes;
}

const juce::Array<int> fullSizes { deckSlots, playerSlots, playerSlots, playerSlots, playerSlots, playerSlots };

// Runs work on a thread of the test that holds the message manager's lock throughout, as a host's thread
// does while it makes or destroys a plug-in: the message thread (this one) is parked meanwhile. Then pumps
// until settled() holds, and returns the longest the message thread took for one turn of its loop, counted
// from the lock's release.
double holdingTheMessageThread(const std::function<void()>& work, const std::function<bool()>& settled)
{
    std::atomic<double> releasedAt { -1.0 };
    std::thread host([&] {
        {
            const juce::MessageManagerLock mml;
            work();
        }
        releasedAt = juce::Time::getMillisecondCounterHiRes();
    });
    double longestTurn = 0.0;
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while ((releasedAt.load() < 0.0 || ! settled()) && juce::Time::getMillisecondCounter() < end)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (const auto released = releasedAt.load(); released >= 0.0)
            longestTurn = juce::jmax(longestTurn, now - juce::jmax(start, released));
    }
    host.join();
    EXPECT_TRUE(settled());
    return longestTurn;
}

// The kernel's ids of this process's threads (Linux).
std::set<juce::String> threadIds()
{
    std::set<juce::String> ids;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        ids.insert(task.getFileName());
    return ids;
}

bool sleeps(const juce::String& threadId)
{
    const auto stat = juce::File("/proc/self/task/" + threadId + "/stat").loadFileAsString();
    return stat.fromLastOccurrenceOf(")", false, false).trimStart().startsWithChar('S');
}

// Starts the settings job (the caller holds the message manager's lock, so it stands for the message
// thread) and returns once the job waits for the message thread: its first part, which needs none, is done,
// and its thread has gone to sleep, which it does nowhere else from there on.
bool startTheJobAndLetItWait(VantorelProcessor& processor, MySharedData& shared)
{
    const auto before = threadIds();
    processor.loadSettingsIfNeeded();
    std::vector<juce::String> started;
    for (const auto& id : threadIds())
        if (before.count(id) == 0)
            started.push_back(id);
    if (started.size() != 1)
        return false;

    const auto end = juce::Time::getMillisecondCounter() + 20000;
    int sleepingSeen = 0;
    while (sleepingSeen < 3 && juce::Time::getMillisecondCounter() < end)
    {
        sleepingSeen = shared.isSettingsLoaded() && sleeps(started[0]) ? sleepingSeen + 1 : 0;
        juce::Thread::yield();
    }
    return sleepingSeen == 3;
}

struct VantorelSettingsJob : public ::testing::Test
{
    VantorelSettingsJob() { EXPECT_TRUE(written); }

    // The chain sizes the stored settings name: a save of half-read settings would write smaller ones.
    juce::Array<int> storedSizes() const
    {
        const auto tree = SettingsFile::read(settingsFile);
        juce::Array<int> sizes;
        sizes.add(tree.getChildWithName(TurntableManager::settingsNodeId)
                      .getChildWithName("turntable0")
                      .getProperty("numOfEffects", -1));
        for (int i = 0; i < players; ++i)
            sizes.add(tree.getChildWithName("samplePlayer" + juce::String(i)).getProperty("numOfEffects", -1));
        return sizes;
    }

    const TemporaryMakerFolders folders;
    const juce::File settingsFile = SettingsFile::forProduct("Vantorel");
    const bool written = SettingsFile::write(settingsWithChains(), settingsFile);
    // One shared data for the whole test: the product's file is read once, before the first job.
    juce::SharedResourcePointer<MySharedData> shared;
};
} // namespace

TEST_F(VantorelSettingsJob, AJobWaitingForTheMessageThreadLeavesWithinItsStopAndWritesNothingBack)
{
    double destroyMs = -1.0;
    holdingTheMessageThread(
        [&] {
            std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
            auto* main = dynamic_cast<VantorelProcessor*>(processor.get());
            ASSERT_NE(main, nullptr);
            ASSERT_TRUE(startTheJobAndLetItWait(*main, *shared));
            EXPECT_TRUE(main->isLoading());
            EXPECT_NE(chainSizes(*main), fullSizes);

            const auto start = juce::Time::getMillisecondCounterHiRes();
            processor.reset();
            destroyMs = juce::Time::getMillisecondCounterHiRes() - start;
        },
        [] { return true; });
    EXPECT_GE(destroyMs, 0.0);
    EXPECT_LT(destroyMs, stopLimitMs / 3);
    // Half read, the settings were not written over the stored ones.
    EXPECT_EQ(storedSizes(), fullSizes);
}

TEST_F(VantorelSettingsJob, AStateLoadStartingMeanwhileNeitherWaitsForItNorLosesTheSettings)
{
    juce::MemoryBlock state;
    {
        VantorelProcessor source;
        source.getStateInformation(state);
    }

    std::unique_ptr<juce::AudioProcessor> processor;
    VantorelProcessor* main = nullptr;
    const auto longestTurnMs = holdingTheMessageThread(
        [&] {
            processor.reset(createPluginFilter());
            main = dynamic_cast<VantorelProcessor*>(processor.get());
            ASSERT_NE(main, nullptr);
            // The state's load is posted first, so the message thread turns to it while the settings job
            // waits for the message thread behind it.
            main->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            EXPECT_TRUE(startTheJobAndLetItWait(*main, *shared));
        },
        [&] {
            return main == nullptr
                   || (! main->isLoading() && ! main->isStateLoadPending() && chainSizes(*main) == fullSizes);
        });
    ASSERT_NE(main, nullptr);
    // The settings follow the state on its own job.
    EXPECT_LT(longestTurnMs, 1000.0);
    EXPECT_EQ(chainSizes(*main), fullSizes);
    processor.reset();
}
