/*
 * Maps a web address to a file on disk, rejects a result outside the two permitted folders, and
 * swaps a downloaded preview for a full version found beside it.
 */
#include "ui/sampler/DroppedAddress.h"

#include "framework/util/FileExtensions.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

namespace DroppedAddress
{
juce::File toLocalFile(const juce::URL& url)
{
    auto file = getLocalFileForDownload(url);
    const bool inDownloads = file.isAChildOf(downloadDirectory());
    if (! inDownloads && ! file.isAChildOf(presetDir()))
        return {};

    // The mapping turns "_" into blanks, so the preview's suffix is recognised on the address itself.
    if (inDownloads && juce::URL::removeEscapeChars(url.getSubPath(false)).endsWith("_p.mp3"))
    {
        // The two characters dropped are the blank and the "p" left of "_p": "Song p" becomes
        // "Song", to which each extension is added in turn.
        const auto fullName = file.getFileNameWithoutExtension().dropLastCharacters(2);
        for (const auto& extension : audio_exts)
        {
            const auto full = file.getSiblingFile(fullName + extension);
            if (full.existsAsFile() && full.isAChildOf(downloadDirectory()))
                return full;
        }
    }
    return file;
}
} // namespace DroppedAddress
