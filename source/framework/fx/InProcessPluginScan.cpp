#include "framework/fx/InProcessPluginScan.h"

#include <atomic>
#include <memory>

namespace
{
// Shared with the creation callback, which may arrive after the caller has stopped waiting.
struct PendingInstance
{
    std::unique_ptr<juce::PluginDescription> description;
    std::atomic<bool> done { false };
};

void instantiateAndDescribe(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                            const juce::String& identifier)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto pending = std::make_shared<PendingInstance>();
    juce::PluginDescription request;
    request.fileOrIdentifier = identifier;
    format.createPluginInstanceAsync(
        request, InProcessPluginScan::auv3SampleRate, InProcessPluginScan::auv3BlockSize,
        [pending](std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String&) {
            if (instance != nullptr)
                pending->description = std::make_unique<juce::PluginDescription>(instance->getPluginDescription());
            pending->done = true;
        });

    // Short dispatch steps rather than stopping the loop from the callback: stopping it would end the
    // application's own loop as well.
    const auto deadline = juce::Time::getMillisecondCounter()
                          + static_cast<juce::uint32>(InProcessPluginScan::auv3TimeoutMs);
    auto* messageManager = juce::MessageManager::getInstance();
    while (! pending->done && juce::Time::getMillisecondCounter() < deadline)
        if (! messageManager->runDispatchLoopUntil(10))
            break; // the application is quitting

    if (pending->done && pending->description != nullptr)
        result.add(pending->description.release());
}

// An instantiation handed to the message thread. The caller stops waiting when it is asked to stop; the
// post then does nothing unless it has begun already, in which case the caller waits for its end, since the
// post uses the caller's format (an instantiation is bounded by auv3TimeoutMs).
struct PostedInstantiation
{
    enum State
    {
        pending,
        running,
        finished,
        abandoned
    };
    std::atomic<int> state { pending };
    juce::WaitableEvent ended;
    juce::OwnedArray<juce::PluginDescription> found;
};

constexpr int waitStepMs = 20;

bool callerIsAskedToStop()
{
    if (juce::Thread::currentThreadShouldExit())
        return true;
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}
} // namespace

namespace InProcessPluginScan
{
bool needsInstantiation(const juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    return format.getName() == "AudioUnit" && fileOrIdentifier.containsIgnoreCase("AUv3");
}

void findTypes(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
               const juce::String& fileOrIdentifier)
{
    if (! needsInstantiation(format, fileOrIdentifier))
    {
        format.findAllTypesForFile(result, fileOrIdentifier);
        return;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        instantiateAndDescribe(format, result, fileOrIdentifier);
        return;
    }

    auto posted = std::make_shared<PostedInstantiation>();
    const bool sent = juce::MessageManager::callAsync([posted, &format, identifier = fileOrIdentifier] {
        int expected = PostedInstantiation::pending;
        if (! posted->state.compare_exchange_strong(expected, PostedInstantiation::running))
            return;
        instantiateAndDescribe(format, posted->found, identifier);
        posted->state = PostedInstantiation::finished;
        posted->ended.signal();
    });
    if (! sent)
        return;

    while (! posted->ended.wait(waitStepMs))
    {
        if (! callerIsAskedToStop())
            continue;
        int expected = PostedInstantiation::pending;
        if (posted->state.compare_exchange_strong(expected, PostedInstantiation::abandoned))
            return;
        posted->ended.wait(-1); // begun: it ends within its own time-out
        break;
    }
    while (! posted->found.isEmpty())
        result.add(posted->found.removeAndReturn(0));
}
} // namespace InProcessPluginScan
