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
        // A running job only needs time; a pending one needs its post delivered.
        if (plugin.isLoading())
            juce::Thread::yield();
        else
            juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
    }
    return true;
}
