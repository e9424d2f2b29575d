/*
 * Fills the library's root, on its own thread, with one child per entry of indexNames, in that
 * order. A stop request is honoured only between files: the run then ends with loaded unset and no
 * change message, and the indexes already read stay in the tree.
 */
#include "online/LibraryReader.h"

#include "framework/state/SafeValueTreeReader.h"
#include "framework/util/Folders.h"
#include "online/LibraryManager.h"

namespace
{
LibraryReader::FileHook& fileHook()
{
    static LibraryReader::FileHook hook;
    return hook;
}

// The by-value tree is a handle to the shared node, so the removal reaches the library's own data
// at every depth.
void removeCheckedServer(juce::ValueTree tree)
{
    tree.removeProperty("checkedServer", nullptr);
    for (auto child : tree)
        removeCheckedServer(child);
}
} // namespace

LibraryReader::LibraryReader(LibraryManager& owner) : juce::Thread("Library Reader"), library(owner) {}

LibraryReader::~LibraryReader() { stopThread(2000); }

LibraryReader::FileHook LibraryReader::setFileHook(FileHook hook)
{
    auto previous = std::move(fileHook());
    fileHook() = std::move(hook);
    return previous;
}

void LibraryReader::run()
{
    const juce::ScopedLock sl(library.getLock());
    for (size_t i = 0; i < LibraryManager::indexNames.size(); ++i)
    {
        const juce::String name { LibraryManager::indexNames[i] };
        // Called before the exit check, so a stop requested inside the hook leaves this index
        // unmarked.
        if (fileHook())
            fileHook()(name);
        if (threadShouldExit())
            return;

        // From here on the tree may be written back at exit: its file was read, missing or damaged.
        library.markIndexReached(i);
        const auto file = libraryDir().getChildFile(name);
        if (! file.existsAsFile())
            continue;
        juce::MemoryBlock data;
        const auto tree = file.loadFileAsData(data) ? SafeValueTreeReader::readFromData(data) : juce::ValueTree();
        if (! tree.isValid())
        {
            file.deleteFile();
            continue;
        }
        // Replaces the node's content but keeps the node, so existing handles to it see what was
        // loaded.
        library.root.getOrCreateChildWithName(name, nullptr).copyPropertiesAndChildrenFrom(tree, nullptr);
    }

    removeCheckedServer(library.packs);
    removeCheckedServer(library.audioPacks);
    library.loaded = true;
    library.sendChangeMessage();
}
