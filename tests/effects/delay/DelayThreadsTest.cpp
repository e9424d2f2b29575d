// The delay's tap filter parameters while a load job of the delay restores them on its own thread.
#include "effects/delay/DelayProcessor.h"
#include "support/MessagePump.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using P = DelayProcessor;

// Holds the delay's metadata lock on a thread of its own, as a load job does from its start to its end.
class HeldLikeALoadJob
{
public:
    explicit HeldLikeALoadJob(juce::CriticalSection& lock)
        : holder([this, &lock] {
              const juce::ScopedLock sl(lock);
              held = true;
              while (! released)
                  std::this_thread::yield();
          })
    {
        while (! held)
            std::this_thread::yield();
    }

    ~HeldLikeALoadJob() { release(); }

    void release()
    {
        released = true;
        if (holder.joinable())
            holder.join();
    }

private:
    std::atomic<bool> held { false }, released { false };
    std::thread holder;
};

struct CountsChanges : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST(DelayThreads, ATapFilterChangeWhileALoadRunsRenamesItsParametersOnlyOnceTheLoadHasEnded)
{
    const TemporaryMakerFolders folders;
    P d;
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! d.isLoading(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    auto& sweep = *d.getMidiParam(P::tapParam(0, P::sweepOffset));
    const auto before = sweep.getName();
    int other = -1;
    for (int t = 1; t < numFilterTopologyTypes && other < 0; ++t)
    {
        const auto meta = CreativeFilter::getParamMetaForType(0, t, BP);
        if (meta.name.isNotEmpty() && meta.name + " 1" != before)
            other = t;
    }
    ASSERT_GE(other, 0) << "some character names its first parameter differently";
    const auto expected = CreativeFilter::getParamMetaForType(0, other, BP).name + " 1";

    CountsChanges delayChanges;
    d.addChangeListener(&delayChanges);
    {
        HeldLikeALoadJob job(d.getMetadataLock());
        d.getTapFilter(0).setTopology(other);
        // The delay passes the tap filter's change on once it has handled it; until the job ends, the
        // parameters the job restores stay as they are.
        ASSERT_TRUE(pumpMessagesUntil([&] { return delayChanges.count > 0; }));
        EXPECT_EQ(sweep.getName(), before);
        job.release();
        EXPECT_TRUE(pumpMessagesUntil([&] { return sweep.getName() == expected; }));
    }
    d.removeChangeListener(&delayChanges);
}
