#pragma once

#include "online/OpenStreams.h"

// One request to the web service over HTTP (libcurl through juce::WebInputStream). Only trusted "http://"
// and "https://" addresses are opened (libcurl would read "file://" and more), redirects are not followed
// (an answer cannot send the request, or its fields, anywhere else) and certificates are checked.
// Nothing here logs fields, bodies or answers.
namespace WebRequest
{
// Answers longer than this count as failed: the service's answers are small JSON texts.
inline constexpr juce::int64 maxAnswerBytes = 8 * 1024 * 1024;

struct Answer
{
    juce::String text; // empty when the request failed
    int status = 0;    // HTTP status, 0 without one
};

bool isOpenableAddress(const juce::URL& url);

// Whether the address may be fetched at all: openable, and the service's own or an https address of a
// host the settings trust (ServiceAddress::isTrustedFetchAddress). A refusal is logged, without the
// address's query. Every request and download of the web client asks this first.
bool isTrustedAddress(const juce::URL& url);

// Sends the address's fields as a form-encoded POST body (multipart when it carries a file part) and
// reads the whole answer. The text is empty when no answer came within the time-out (connecting, or
// no progress while reading), when it was cut short or too long, when the stream was cancelled, and
// for a status outside 2xx unless the answer carries the service's "error_message". A quiet request (one
// carrying credentials) leaves not even its address in the debug log.
Answer post(const juce::URL& url, int timeoutMs, OpenStreams& streams, bool quiet = false);
} // namespace WebRequest
