#pragma once

#include <juce_core/juce_core.h>

// Opens web links in the user's browser without a shell: JUCE's own launcher on Linux hands the link to
// "/bin/sh -c" inside double quotes, so a link holding "$(...)" or backticks would run as a command. Here
// the link is judged and rewritten first, then the browser opener ("xdg-open") is started directly with
// the link as its one argument, and is not waited for.
namespace LinkOpener
{
// The link as a browser gets it: "http" or "https" with a host (a name, an IPv4 address or a bracketed
// IPv6 one, an optional port) and no user information. Everything after the host that is not a letter,
// a digit or one of "-._~:/?#@&=+," is percent-encoded as UTF-8, which includes every character a
// shell or a desktop launcher would read ($ ` ' " ; ( ) ! * \ and blanks); a "%" that starts no escape
// becomes "%25". Empty when the link is refused.
juce::String toBrowserLink(const juce::String& address);

// Starts the browser opener on the link; false when the link is refused or no process could start.
// Finished openers of earlier calls are reaped on the way.
bool open(const juce::String& address);

// Test hook: the program started in place of "xdg-open", which gets the link as its only argument.
// Empty restores "xdg-open". Returns the program it replaced.
juce::String setBrowserProgram(const juce::String& program);
} // namespace LinkOpener
