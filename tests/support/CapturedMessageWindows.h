#pragma once

#include "framework/util/SharedHelpers.h"

// Collects the texts of displayMessageWindow in place of real windows while it lives. Messages
// posted from other threads arrive when the message thread is pumped.
class CapturedMessageWindows
{
public:
    CapturedMessageWindows()
        : previous(MessageWindow::setSink([this](const juce::String& m) {
              const juce::ScopedLock sl(lock);
              messages.add(m);
          }))
    {}

    ~CapturedMessageWindows() { MessageWindow::setSink(std::move(previous)); }

    juce::StringArray getMessages() const
    {
        const juce::ScopedLock sl(lock);
        return messages;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray messages;
    MessageWindow::Sink previous;

    JUCE_DECLARE_NON_COPYABLE(CapturedMessageWindows)
};
