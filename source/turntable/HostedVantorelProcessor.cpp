#include "turntable/HostedVantorelProcessor.h"

HostedVantorelProcessor::~HostedVantorelProcessor()
{
    // The gates go before the processor's own teardown, which may still tell its listeners of changes.
    gates.forEach([this](ProcessorListenerGate& gate) {
        VantorelProcessor::removeListener(&gate);
        gate.close();
    });
}

void HostedVantorelProcessor::addListener(juce::AudioProcessorListener* listener)
{
    if (listener != nullptr)
        VantorelProcessor::addListener(&gates.open(*listener));
}

void HostedVantorelProcessor::removeListener(juce::AudioProcessorListener* listener)
{
    auto* gate = gates.find(listener);
    if (gate == nullptr)
        return;
    // Handed to no new call first; then the calls already handed it are let through no more, and finish.
    VantorelProcessor::removeListener(gate);
    gate->close();
}
