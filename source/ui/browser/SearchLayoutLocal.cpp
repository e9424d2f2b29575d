/*
 * Walks the plug-in's presets and packs on a worker thread and merges the matches into the shared
 * results. Called from another thread, searchLocal only raises localSearchPending and starts the
 * thread if it is idle; the thread's loop clears the flag and calls searchLocal again, which then
 * does the walk. The walk works on copies and takes searchLock for one entry at a time, so a newer
 * request can end it between entries.
 */
#include "ui/browser/SearchLayout.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"

namespace
{
bool matchesAny(const juce::ValueTree& entry, const juce::String& text, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (entry[key].toString().containsIgnoreCase(text))
            return true;
    return false;
}
} // namespace

void SearchLayout::SearchThread::run()
{
    // Reading and clearing in one step keeps a request raised during a walk: the walk stops, the
    // flag is still 1 here, and one more round starts.
    while (! threadShouldExit() && layout.localSearchPending.exchange(0) != 0)
        layout.searchLocal();
}

void SearchLayout::searchLocal()
{
    if (juce::Thread::getCurrentThread() != &searchThread)
    {
        localSearchPending = 1;
        if (! searchThread.isThreadRunning())
            searchThread.startThread();
        return;
    }
    runLocalSearch();
}

bool SearchLayout::localSearchShouldStop() const
{
    return localSearchPending.load() != 0 || searchThread.threadShouldExit();
}

juce::String SearchLayout::packNameForEntry(const juce::ValueTree& entry, bool& skip) const
{
    skip = false;
    auto pack = entry["pack"].toString();
    if (pack.isEmpty())
        pack = "User";
    if (! entry.hasProperty("path"))
        return pack;

    const juce::File file(cleanFilePath(entry["path"].toString()));
    const auto downloads = downloadDirectory();
    if (! file.isAChildOf(downloads))
        return pack;
    // A deleted download is left out of the results, while an entry outside the downloads folder
    // is kept without a look at the disk.
    if (! file.existsAsFile())
    {
        skip = true;
        return pack;
    }

    const auto media = mediaDirectory();
    if (file.isAChildOf(media))
    {
        // Media folder / publisher / pack / file: the pack is the second element below the folder.
        const auto parts = juce::StringArray::fromTokens(file.getRelativePathFrom(media), "/\\", "");
        // Pub/Kicks/a.wav gives "Kicks"; a file directly in the media folder gives its own name.
        return parts.size() > 1 ? parts[1] : file.getFileName();
    }
    return file.getParentDirectory().getFileName();
}

void SearchLayout::runLocalSearch()
{
    if (library == nullptr || plugin == nullptr)
        return;

    juce::String text;
    {
        const juce::ScopedLock sl(searchLock);
        const auto search = getSearchParams();
        if (! search.searchLocal)
            return;
        text = search.searchText;
    }

    // Copies, so the walk below holds neither the library nor the plug-in's trees.
    juce::ValueTree entries, packs;
    {
        // searchLock comes before the library's lock here as in refreshPack and addPackResult; the
        // opposite order could deadlock with them.
        const juce::ScopedLock sl(searchLock);
        const juce::ScopedLock libraryLock(library->getLock());
        plugin->refreshPresetsTree();
        entries = plugin->getPresetsTree().createCopy();
        packs = plugin->getPackTree(true).createCopy();
    }

    for (const auto& entry : entries)
    {
        if (! entry.isValid())
            continue;
        if (text.isNotEmpty() && ! matchesAny(entry, text, { "name", "pack", "title", "tags", "producer" }))
            continue;
        if (beforeLocalEntry)
            beforeLocalEntry();

        bool skip = false;
        const auto pack = packNameForEntry(entry, skip);
        const juce::ScopedLock sl(searchLock);
        // Tested with the lock held: whoever raised the flag may have changed the results while
        // this thread waited.
        if (localSearchShouldStop())
            return;
        if (! skip)
            addPresetResultToPack(pack, entry, false);
    }

    if (! packs.isValid())
        return;
    for (const auto& record : packs)
    {
        if (! record.isValid())
            continue;
        if (beforeLocalEntry)
            beforeLocalEntry();
        const juce::ScopedLock sl(searchLock);
        if (localSearchShouldStop())
            return;
        if (text.isEmpty() || matchesAny(record, text, { "name", "pack_name", "producer" }))
            addPackResult(record);
    }
}
