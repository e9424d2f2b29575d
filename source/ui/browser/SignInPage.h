#pragma once

#include <juce_core/juce_core.h>

// The answers of the Google sign-in listener, each written in one piece, without a length or keep-alive:
// the page the browser lands on after the redirect (it polls "/sso-token?n=<nonce>" and then goes on to
// the account site's "auth/plugin-login/?token=", the one form that site takes; the page sends no
// referrer, so the token goes no further than that site), the token and the "pending" answer of the poll.
namespace SignInPage
{
inline constexpr const char* htmlHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
inline constexpr const char* jsonHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";

juce::String page(const juce::String& nonce, const juce::String& styleSheetAddress,
                  const juce::String& accountSiteAddress);
juce::String tokenAnswer(const juce::String& token);
juce::String pendingAnswer();
} // namespace SignInPage
