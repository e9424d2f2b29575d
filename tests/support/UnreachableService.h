#pragma once

#include "framework/util/ServiceAddress.h"

// For its lifetime the service address names a port on this machine that nothing listens on (one the
// system handed out and that was closed again), so every request fails to connect; the previous address
// comes back after.
class UnreachableService
{
public:
    UnreachableService() : previous(ServiceAddress::getBaseAddress())
    {
        juce::StreamingSocket probe;
        int port = 0;
        if (probe.createListener(0, "127.0.0.1"))
            port = probe.getBoundPort();
        probe.close();
        ServiceAddress::setBaseAddress("http://127.0.0.1:" + juce::String(port) + "/");
    }
    ~UnreachableService() { ServiceAddress::setBaseAddress(previous); }

private:
    juce::String previous;

    JUCE_DECLARE_NON_COPYABLE(UnreachableService)
};
