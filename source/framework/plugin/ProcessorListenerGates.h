#pragma once

#include "framework/plugin/ProcessorListenerGate.h"

#include <memory>
#include <vector>

// The gates of one processor's listeners. A gate is kept until the processor goes, since a caller may
// still hold one it was handed before its listener was removed; a listener added again gets its old one.
class ProcessorListenerGates
{
public:
    ProcessorListenerGates() = default;

    // The gate to register in place of listener, open.
    ProcessorListenerGate& open(juce::AudioProcessorListener& listener);
    // The listener's gate, or nullptr if it was never added.
    ProcessorListenerGate* find(const juce::AudioProcessorListener* listener) const;
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        const juce::ScopedLock sl(lock);
        for (auto& gate : gates)
            visit(*gate);
    }

private:
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<ProcessorListenerGate>> gates;

    JUCE_DECLARE_NON_COPYABLE(ProcessorListenerGates)
};
