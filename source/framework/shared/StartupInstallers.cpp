#include "framework/shared/StartupInstallers.h"

#include "framework/util/ArchiveEntryNames.h"
#include "framework/util/Folders.h"

namespace StartupInstallers
{
bool isAllowedEntry(const juce::String& entryName) { return ArchiveEntryNames::isAllowed(entryName); }

int unpack(const juce::File& archive, const juce::File& makerFolder)
{
    juce::ZipFile zip(archive);
    int written = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink || ! isAllowedEntry(entry->filename))
            continue;
        // JUCE refuses entries outside the folder and paths through symbolic links on disk as well.
        if (zip.uncompressEntry(i, makerFolder, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no)
                .wasOk())
            ++written;
    }
    return written;
}

void run()
{
    const auto makerFolder = appDir();
    for (const auto& archive : makerFolder.findChildFiles(juce::File::findFiles, false, "*.zip"))
        if (archive.hasFileExtension(".zip") && archive.existsAsFile())
            unpack(archive, makerFolder);

    for (const auto& file : updateDir().findChildFiles(juce::File::findFiles, false))
        file.deleteFile();
}
} // namespace StartupInstallers
