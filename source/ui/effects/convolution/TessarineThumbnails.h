#pragma once

#include <juce_core/juce_core.h>

// Where the reverb's editor looks for a response's picture on disk. Links and names come from the web
// service and from presets, so neither may lead a read outside the folder it belongs to. Any thread.
namespace TessarineThumbnails
{
// The local copy of a "thumb_link" below downloads: the link's path (a web address's path, else the text
// itself), URL-decoded, as a path below that folder. None when the decoded path holds a "." or ".."
// segment or would not lie inside the folder.
juce::File localFileForLink(const juce::String& link, const juce::File& downloads);

// The first of name (blanks removed) + ".png", ".jpeg", ".jpg", ".JPG" that exists in folder; none when
// none does or the name is no single legal file name.
juce::File namedThumbnail(const juce::String& presetName, const juce::File& folder);

// Downloads/API/Media/30/Tessarine in the user's maker folder.
juce::File thumbnailFolder();
} // namespace TessarineThumbnails
