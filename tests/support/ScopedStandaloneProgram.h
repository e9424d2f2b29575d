#pragma once

#include <juce_events/juce_events.h>

// Any non-null creation function makes the process look like a stand-alone program (to the plug-in
// scanner, which then scans in a worker process); the previous one is restored at the end of the scope.
class ScopedStandaloneProgram
{
public:
    ScopedStandaloneProgram()
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    }
    ~ScopedStandaloneProgram() { juce::JUCEApplicationBase::createInstance = previous; }

private:
    juce::JUCEApplicationBase::CreateInstanceFunction previous = juce::JUCEApplicationBase::createInstance;
};
