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

struct InstantiationCall
{
    juce::AudioPluginFormat& format;
    juce::OwnedArray<juce::PluginDescription>& result;
    const juce::String& identifier;
};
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

    InstantiationCall call { format, result, fileOrIdentifier };
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* data) -> void* {
            auto& c = *static_cast<InstantiationCall*>(data);
            instantiateAndDescribe(c.format, c.result, c.identifier);
            return nullptr;
        },
        &call);
}
} // namespace InProcessPluginScan
