/*
 * Answers look-ups and builds menus from the samples and tracks trees, holding the library lock
 * while it reads them. The menus and the look-ups by position work as a pair: an item's id is the
 * menu's first id plus its child index, so subtracting that first id gives the number
 * getAssetNumber or getTrackNumber takes, provided the tree has not changed meanwhile. A returned
 * ValueTree refers to the library's own node, not a copy, and outlives the lock.
 */
#include "online/LibraryManager.h"

// What the sample players ask of the library's samples and tracks: look-ups by path and by position, and
// the menus that list them by artist.

namespace
{
const juce::Identifier pathId { "path" }, audioFileId { "audioFile" }, artistId { "artist" }, titleId { "title" },
    filenameId { "filename" };

// One opener for the whole process, shared by every library and empty until one is set.
LibraryManager::PathsOpener& pathsOpener()
{
    static LibraryManager::PathsOpener opener;
    return opener;
}

juce::String itemText(const juce::ValueTree& item)
{
    for (const auto& key : { titleId, filenameId })
        if (const auto text = item[key].toString(); text.isNotEmpty())
            return text;
    const auto path = item[pathId].toString();
    return path.isNotEmpty() ? path.fromLastOccurrenceOf("/", false, false) : juce::String("untitled");
}

// One submenu per artist, in the order the artists first appear.
juce::PopupMenu menuByArtist(const juce::ValueTree& tree, int firstId)
{
    juce::StringArray artists;
    // The default covers only a missing artist; one stored as empty text forms its own group,
    // which also gets the label "Unknown" below.
    for (const auto& item : tree)
        artists.addIfNotAlreadyThere(item.getProperty(artistId, "Unknown").toString());

    juce::PopupMenu menu;
    for (const auto& artist : artists)
    {
        juce::PopupMenu sub;
        // The id counts children of the whole tree, not rows of the submenu: with firstId 100,
        // child 3 gets 103 under whichever artist it falls.
        for (int i = 0; i < tree.getNumChildren(); ++i)
            if (const auto item = tree.getChild(i); item.getProperty(artistId, "Unknown").toString() == artist)
                sub.addItem(firstId + i, itemText(item));
        menu.addSubMenu(artist.isNotEmpty() ? artist : juce::String("Unknown"), sub);
    }
    return menu;
}
} // namespace

juce::ValueTree LibraryManager::getItemWithPath(const juce::String& path)
{
    // An empty path would match every item that has none.
    if (path.isEmpty())
        return {};
    const juce::ScopedLock sl(lock);
    for (const auto* tree : { &samples, &tracks })
        for (const auto& item : *tree)
            if (item[pathId].toString() == path || item[audioFileId].toString() == path)
                return item;
    return {};
}

juce::ValueTree LibraryManager::getAssetNumber(int n)
{
    const juce::ScopedLock sl(lock);
    // An index out of range gives an invalid tree.
    return samples.getChild(n);
}

juce::ValueTree LibraryManager::getTrackNumber(int n)
{
    const juce::ScopedLock sl(lock);
    return tracks.getChild(n);
}

juce::PopupMenu LibraryManager::getSamplesMenu()
{
    const juce::ScopedLock sl(lock);
    return menuByArtist(samples, firstSampleMenuId);
}

juce::PopupMenu LibraryManager::getTracksMenu()
{
    const juce::ScopedLock sl(lock);
    return menuByArtist(tracks, firstTrackMenuId);
}

void LibraryManager::scanDirectory(juce::File& folder)
{
    if (! folder.isDirectory())
        return;
    const juce::ScopedLock sl(lock);
    libraryPaths.addIfNotAlreadyThere(folder);
}

void LibraryManager::selectLibraryPaths()
{
    // Does nothing while no opener is set.
    if (auto& opener = pathsOpener())
        opener(*this);
}

LibraryManager::PathsOpener LibraryManager::setLibraryPathsOpener(PathsOpener opener)
{
    auto previous = std::move(pathsOpener());
    pathsOpener() = std::move(opener);
    return previous;
}
