#pragma once

#include <juce_core/juce_core.h>

// The web service's base address (scheme and host, ending in "/"), a setting that the settings
// code may change at start-up. Endpoint paths are appended to it ("presets/download_preset/").
// Safe from any thread except the audio thread.
namespace ServiceAddress
{
inline constexpr const char* defaultBaseAddress = "https://api.quorvel.software/";

juce::String getBaseAddress();

// An empty address restores the default; a missing final "/" is added.
void setBaseAddress(const juce::String& newAddress);

// The base address followed by an endpoint path such as "presets/download_preset/".
juce::String endpoint(const juce::String& path);

// Whether an address may serve as the base: "https://" with a host, or plain "http://" only on this
// machine (127.0.0.1, "localhost" and names ending in ".localhost"), where nothing travels over a
// network. Addresses with user information are refused.
bool isTrustedBaseAddress(const juce::String& address);

// The base address when it is trusted, otherwise empty: a client without one sends nothing.
juce::String getTrustedBaseAddress();
} // namespace ServiceAddress
