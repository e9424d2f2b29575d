/*
 * Alternates a check of done() with about 5 ms of message dispatch on the message thread; done()
 * is checked before the clock.
 */
#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
