/*
 * Maps a picture link or a preset name to a file in a given folder, with an empty File standing
 * for "none" so that callers need only test existsAsFile().
 */
#include "ui/effects/convolution/TessarineThumbnails.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

namespace TessarineThumbnails
{
juce::File localFileForLink(const juce::String& link, const juce::File& downloads)
{
    const auto path = juce::URL::isProbablyAWebsiteURL(link) ? juce::URL(link).getSubPath(false) : link;
    // Decoding comes before splitting, so an escaped "%2e%2e%2f" is seen as a ".." segment by the
    // check below; backslashes count as separators too.
    auto segments = juce::StringArray::fromTokens(juce::URL::removeEscapeChars(path).replaceCharacter('\\', '/'), "/",
                                                  "");
    // This also drops a leading slash: "/a/b.png" becomes "a/b.png", whereas getChildFile() would
    // take the first form as an absolute path and ignore the folder.
    segments.removeEmptyStrings(false);
    if (segments.isEmpty())
        return {};
    for (const auto& segment : segments)
        if (segment == "." || segment == ".." || segment.containsChar(':'))
            return {};

    const auto file = downloads.getChildFile(segments.joinIntoString("/"));
    return file.isAChildOf(downloads) ? file : juce::File();
}

juce::File namedThumbnail(const juce::String& presetName, const juce::File& folder)
{
    const auto name = presetName.removeCharacters(" ");
    // A name that would need changing to be legal is refused, not repaired, so no picture is found
    // under a different name.
    if (name.isEmpty() || toLegalPathComponent(name) != name)
        return {};
    for (const char* extension : { ".png", ".jpeg", ".jpg", ".JPG" })
        if (const auto file = folder.getChildFile(name + extension); file.existsAsFile())
            return file;
    return {};
}

juce::File thumbnailFolder() { return mediaDirectory().getChildFile("30").getChildFile("Tessarine"); }
} // namespace TessarineThumbnails
