/*
 * Keeps one gate per listener, matched by address, making it on first use and reopening it when
 * the listener returns.
 */
#include "framework/plugin/ProcessorListenerGates.h"

ProcessorListenerGate& ProcessorListenerGates::open(juce::AudioProcessorListener& listener)
{
    const juce::ScopedLock sl(lock);
    // find() locks again, which works because juce::CriticalSection is re-entrant.
    auto* gate = find(&listener);
    if (gate == nullptr)
        gate = gates.emplace_back(std::make_unique<ProcessorListenerGate>(listener)).get();
    gate->reopen();
    return *gate;
}

ProcessorListenerGate* ProcessorListenerGates::find(const juce::AudioProcessorListener* listener) const
{
    const juce::ScopedLock sl(lock);
    for (auto& gate : gates)
        if (gate->leadsTo(listener))
            return gate.get();
    return nullptr;
}
