#pragma once

#include "framework/plugin/InternalPlugin.h"

// A host state is applied on the object's load/save thread after a message-thread post: pumps the message
// loop until the last requested state has been applied (false when it was not within timeoutMs).
inline bool waitForStateLoad(InternalPlugin& plugin, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (plugin.isStateLoadPending() || plugin.isLoading())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // A pending job needs its post delivered; a running one may wait for the posts of objects it holds
        // (a main processor's sample players), as the message thread of a host delivers them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(plugin.isLoading() ? 1 : 0);
    }
    return true;
}
