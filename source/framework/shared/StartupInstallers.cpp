/*
 * Installs the zip archives lying directly in the maker folder one after another, then clears the
 * update folder's files. A failed archive is logged and set aside, and run() goes on with the
 * next.
 */
#include "framework/shared/StartupInstallers.h"

#include "framework/util/ArchiveEntryNames.h"
#include "framework/util/Folders.h"
#include "online/ArchiveInstaller.h"

namespace StartupInstallers
{
bool isAllowedEntry(const juce::String& entryName) { return ArchiveEntryNames::isAllowed(entryName); }

juce::Result unpack(const juce::File& archive, const juce::File& makerFolder)
{
    const auto result = ArchiveInstaller::install(archive, makerFolder);
    if (result.failed())
    {
        const auto aside = archive.getSiblingFile(archive.getFileName() + failedSuffix);
        // With "Pack.zip.failed" taken, the name becomes "Pack.zip2.failed", since moveFileTo()
        // would replace the older file.
        archive.moveFileTo(aside.exists() ? aside.getNonexistentSibling(false) : aside);
        juce::Logger::writeToLog("Installer archive refused and set aside: " + result.getErrorMessage());
    }
    return result;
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
