#pragma once

#include "framework/plugin/ProcessorListenerGates.h"
#include "turntable/VantorelProcessor.h"

// The main processor as a plug-in wrapper holds it. Its listeners, the wrapper's among them, are reached
// through gates: once removeListener has returned, no call is still on its way to the listener. JUCE's VST3
// controller removes itself on the host's thread when the host terminates it and lets go of this processor
// at once, while a change told on our message thread (a restored state's values, a host-display update)
// may have been handed the controller just before.
class HostedVantorelProcessor : public VantorelProcessor
{
public:
    HostedVantorelProcessor() = default;
    ~HostedVantorelProcessor() override;

    // Any thread. A removal waits for the calls under way to the listener on other threads (see
    // ProcessorListenerGate::close).
    void addListener(juce::AudioProcessorListener* listener) override;
    void removeListener(juce::AudioProcessorListener* listener) override;

private:
    ProcessorListenerGates gates;
};
