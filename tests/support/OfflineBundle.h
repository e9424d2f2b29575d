#pragma once

// The plug-in bundle loaded into a test process has its own copy of the service address, which it takes
// from the product settings of the home it first runs in. A home a test makes for the bundle therefore
// needs these settings too, or the bundle's web clients look the maker's host up for real: a name lookup
// that a slow resolver can hold for many seconds, while a sampler's clip load waits on it.
namespace OfflineBundle
{
// Refused by the web clients, so they send nothing; its host is under ".invalid", so the product takes
// the service as switched off on purpose and puts up no notice.
inline constexpr const char* serviceAddress = "http://offline.invalid/";

// Writes product settings naming only that address into the current maker folders; false when the file
// could not be written.
bool writeSettings();
} // namespace OfflineBundle
