#pragma once

#include <juce_core/juce_core.h>

#include <optional>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_graphics/juce_graphics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Checks on picture files that come from the web service. Such files are untrusted: a download may stop
// half-way, and a small file may state a picture far too large to decode.
namespace ImageCheck
{
static constexpr juce::int64 maxDecodedFileBytes = 20 * 1024 * 1024;
static constexpr int maxDecodedSide = 4096;

// Whether a PNG ends with its final chunk or a JPEG with its end-of-image marker. Files of another kind
// (by signature, else by extension) count as complete; an unreadable or tiny file does not.
bool isImageComplete(const juce::File& file);

// The width and height a PNG or JPEG file states in its header; none for other files or broken headers.
std::optional<juce::Point<int>> statedSize(const juce::File& file);

// Decodes a PNG or JPEG of at most maxDecodedFileBytes whose header states at most maxDecodedSide each
// way; a null image for anything else.
juce::Image loadBounded(const juce::File& file);
} // namespace ImageCheck
