#pragma once

#include <juce_core/juce_core.h>

// The web service's base address (scheme and host, ending in "/"), a setting that the settings
// code may change at start-up, and the placeholder e-mail that goes with it. Endpoint paths are
// appended to the address ("presets/download_preset/"). Safe from any thread except the audio thread.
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

// The fixed address that stands for "nobody is signed in": requests that name a user only for a real
// e-mail leave it out, and reports that always name one send it. A setting; empty restores the default.
inline constexpr const char* defaultPlaceholderEmail = "guest@quorvel.software";
juce::String getPlaceholderEmail();
void setPlaceholderEmail(const juce::String& address);
} // namespace ServiceAddress
