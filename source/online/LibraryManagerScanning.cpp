// Folder scans: the "directories" list of this run and the scanner that walks it.
#include "online/LibraryManager.h"

#include "framework/util/Folders.h"
#include "online/AudioScanner.h"

namespace
{
const juce::Identifier pathId { "path" }, dirId { "dir" }, directoriesId { "directories" };

void recordFolder(juce::ValueTree directories, const juce::String& path)
{
    if (! directories.getChildWithProperty(pathId, path).isValid())
        directories.appendChild(juce::ValueTree(dirId).setProperty(pathId, path, nullptr), nullptr);
}
} // namespace

void LibraryManager::scanDirectory(juce::File& folder)
{
    juce::StringArray folders;
    {
        const juce::ScopedLock sl(lock);
        auto directories = root.getOrCreateChildWithName(directoriesId, nullptr);
        recordFolder(directories, folder.getFullPathName());
        for (const auto& dir : directories)
        {
            const auto path = dir[pathId].toString();
            if (juce::File::isAbsolutePath(path) && juce::File(path).exists())
                folders.add(path);
        }
    }
    if (downloadDirectory().exists())
        folders.add(downloadDirectory().getFullPathName());
    startScan(folders);
}

void LibraryManager::rescanLibrary(juce::FileSearchPath folders)
{
    // The running scan ends before the trees are emptied, so it appends nothing to the new ones.
    scanner.reset();
    libraryPaths = folders;

    juce::StringArray list;
    {
        const juce::ScopedLock sl(lock);
        samples.removeAllChildren(nullptr);
        tracks.removeAllChildren(nullptr);
        auto directories = root.getOrCreateChildWithName(directoriesId, nullptr);
        for (int i = 0; i < libraryPaths.getNumPaths(); ++i)
        {
            const auto path = libraryPaths[i].getFullPathName();
            list.addIfNotAlreadyThere(path);
            recordFolder(directories, path);
        }
    }
    startScan(list);
}

void LibraryManager::startScan(const juce::StringArray& folders)
{
    scanner.reset(); // a stop is seen before the next file
    scanner = std::make_unique<AudioScanner>(this, folders);
    scanner->startThread();
}

bool LibraryManager::isScanning() const { return scanner != nullptr && scanner->isThreadRunning(); }
