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

// Whether an address may serve as the base: "https://" with a host, or plain "http://" only to this
// machine's loopback ("localhost", 127.x.x.x or [::1]), where nothing travels over a network. A name that
// merely ends in ".localhost" is not taken: whether it stays on this machine is up to the resolver.
// Addresses with user information are refused.
bool isTrustedBaseAddress(const juce::String& address);

// The base address when it is trusted, otherwise empty: a client without one sends nothing.
juce::String getTrustedBaseAddress();

// The hosts besides the service's own from which the addresses in its answers (downloads, pictures,
// news archives) may be fetched, over https only. "*.example.com" stands for every name below
// example.com. A setting; an empty list restores the default (the maker's domain).
inline constexpr const char* defaultDownloadHosts = "quorvel.software *.quorvel.software";
juce::StringArray getDownloadHosts();
void setDownloadHosts(const juce::StringArray& hosts);

// Whether the client may fetch an address: one of the trusted service's own origin (its scheme, host
// and port, which is how a service on this machine is reached), or an https address of the service's
// host or of a download host. Anything else, plain http to another place included, is refused.
bool isTrustedFetchAddress(const juce::String& address);

// An address as a log line may show it: scheme, host and path, without user information, query or
// fragment, which may carry credentials or personal data.
juce::String forLog(const juce::String& address);

// The fixed address that stands for "nobody is signed in": requests that name a user only for a real
// e-mail leave it out, and reports that always name one send it. A setting; empty restores the default.
inline constexpr const char* defaultPlaceholderEmail = "guest@quorvel.software";
juce::String getPlaceholderEmail();
void setPlaceholderEmail(const juce::String& address);
} // namespace ServiceAddress
