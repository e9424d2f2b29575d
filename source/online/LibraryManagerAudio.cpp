// The audio half of the library: local samples and tracks keyed by "path", store clips keyed by "id",
// the load menus of the sample players and the removal of entries.
#include "online/LibraryManager.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "online/ValueTreeSorter.h"

namespace
{
const juce::Identifier pathId { "path" }, titleId { "title" }, filenameId { "filename" }, sourceId { "source" },
    originalFileId { "originalFile" }, artistId { "artist" }, nameId { "name" }, lengthId { "length" },
    durationId { "duration" }, albumId { "album" }, genreId { "genre" }, idId { "id" }, ownedId { "owned" },
    audioFileId { "audioFile" }, previewLinkId { "preview_link" }, downloadLinkId { "download_link" };

const juce::String unknown { "unknown" };
// Other characters are dropped, not replaced: "My Song-2" becomes "MySong2".
const juce::String trackNameCharacters { "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_" };

// The frame count as a float over the rate, as every stored length was made.
double secondsOf(const juce::AudioFormatReader& audioReader)
{
    // A reader without a rate gives 0 instead of a division by zero. A float holds whole numbers
    // exactly only up to 16777216, so longer files are slightly rounded; a count kept in double
    // would differ from the lengths already stored.
    return audioReader.sampleRate > 0.0
               ? static_cast<double>(static_cast<float>(audioReader.lengthInSamples)) / audioReader.sampleRate
               : 0.0;
}

// A stored path names a file only when it is absolute (a relative juce::File has no meaning here).
juce::File fileAt(const juce::String& path)
{
    // Callers compare the result with an empty juce::File to notice an empty or relative path.
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

void setIfMissing(juce::ValueTree& node, const juce::Identifier& property, const juce::var& value)
{
    // Presence is what counts: a property holding empty text is kept as it is.
    if (! node.hasProperty(property))
        node.setProperty(property, value, nullptr);
}

juce::ValueTree firstWith(const juce::ValueTree& tree, const juce::Identifier& property, const juce::var& value)
{
    // A child's whole subtree is searched before its next sibling; the given tree itself is not
    // tested. The hasProperty test matters when the wanted value is void, as a missing property
    // also reads as void and the first node without it would match.
    for (const auto& child : tree)
    {
        if (child.hasProperty(property) && child[property] == value)
            return child;
        if (auto found = firstWith(child, property, value); found.isValid())
            return found;
    }
    return {};
}

LibraryManager::MenuIconMaker& menuIconMaker()
{
    // One maker for the whole process, built on first use and thus ready for code that runs during
    // static initialisation. It has no lock, so set it and build menus on the same thread.
    static LibraryManager::MenuIconMaker maker;
    return maker;
}
} // namespace

//==== Local entries ==================================================================================
juce::ValueTree LibraryManager::addSample(juce::File& file, bool readTags)
{
    if (! file.existsAsFile())
        return {};
    // Look-up and append share one hold of the lock, so two threads adding the same file cannot
    // both find it missing.
    const juce::ScopedLock sl(lock);
    return addLocal(samples, samples.getChildWithProperty(pathId, file.getFullPathName()), file, nullptr, readTags,
                    false);
}

juce::ValueTree LibraryManager::addTrack(juce::File& file, bool readTags)
{
    if (! file.existsAsFile())
        return {};
    const juce::ScopedLock sl(lock);
    return addLocal(tracks, tracks.getChildWithProperty(pathId, file.getFullPathName()), file, nullptr, readTags, true);
}

juce::ValueTree LibraryManager::addSample(const juce::File& file, juce::AudioFormatReader& audioReader,
                                          juce::ValueTree existing)
{
    const juce::ScopedLock sl(lock);
    // The reader stays the caller's. The entry must come from this tree: given an invalid one,
    // addLocal appends a new entry without looking for the path.
    return addLocal(samples, existing, file, &audioReader, false, false);
}

juce::ValueTree LibraryManager::addTrack(const juce::File& file, juce::AudioFormatReader& audioReader,
                                         juce::ValueTree existing)
{
    const juce::ScopedLock sl(lock);
    return addLocal(tracks, existing, file, &audioReader, false, true);
}

juce::ValueTree LibraryManager::addLocal(juce::ValueTree tree, juce::ValueTree existing, const juce::File& file,
                                         juce::AudioFormatReader* audioReader, bool readTags, bool isTrack)
{
    std::unique_ptr<juce::AudioFormatReader> opened;
    // A track needs a reader before its node is touched, so a file that cannot be opened changes
    // nothing. A sample goes on without one and is indexed even if buildBasicMetaData cannot open
    // it either. The unique_ptr is declared outside this block because audioReader points into it
    // until the end.
    if (audioReader == nullptr && isTrack)
    {
        opened.reset(formatManager.createReaderFor(file));
        if (opened == nullptr)
            return {};
        audioReader = opened.get();
    }

    // An existing node is the stored one, so what follows changes the library directly.
    auto node = existing.isValid() ? existing : juce::ValueTree(isTrack ? "Track" : "Sample");
    const auto path = file.getFullPathName();
    node.setProperty(pathId, path, nullptr).setProperty(originalFileId, path, nullptr);
    if (! isTrack)
    {
        // Set on each call, unlike the values fillMetaData adds only when missing. A sample's
        // title therefore returns to its file name unless tags are read afterwards.
        const auto legal = juce::File::createLegalFileName(file.getFileNameWithoutExtension());
        node.setProperty(titleId, legal, nullptr).setProperty(filenameId, legal, nullptr);
        node.setProperty(sourceId, path, nullptr)
            .setProperty(artistId, file.getParentDirectory().getFileName(), nullptr);
    }

    if (audioReader != nullptr)
        fillMetaData(node, fileAt(cleanFilePath(path)), *audioReader, readTags);
    else
        buildBasicMetaData(node, readTags);

    // A track's artist is its folder, whatever its tags say.
    if (isTrack)
        node.setProperty(artistId, file.getParentDirectory().getFileName(), nullptr);

    // The tree gets a copy while the node built here is returned, so changes a caller makes to a
    // new entry's result do not reach the library. For an existing entry the result is the stored
    // node.
    if (! existing.isValid())
        tree.appendChild(node.createCopy(), nullptr);
    // Only samples announce themselves; adding a track sends no message.
    if (! isTrack)
        sendChangeMessage();
    return node;
}

void LibraryManager::buildBasicMetaData(juce::ValueTree& node, bool readTags)
{
    const auto file = fileAt(cleanFilePath(node[pathId].toString()));
    // A missing or unreadable file leaves the node as it was.
    if (file == juce::File() || ! file.exists())
        return;
    const std::unique_ptr<juce::AudioFormatReader> audioReader(formatManager.createReaderFor(file));
    if (audioReader != nullptr)
        fillMetaData(node, file, *audioReader, readTags);
}

void LibraryManager::fillMetaData(juce::ValueTree& node, const juce::File& file, juce::AudioFormatReader& audioReader,
                                  bool readTags)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto seconds = secondsOf(audioReader);
    // Only gaps are filled, so values set earlier survive a new scan. Both times are in seconds:
    // 2646000 frames at 44100 Hz give 60.0.
    setIfMissing(node, filenameId, name);
    setIfMissing(node, nameId, name);
    setIfMissing(node, titleId, name);
    setIfMissing(node, sourceId, file.getFullPathName());
    setIfMissing(node, lengthId, seconds);
    setIfMissing(node, durationId, seconds);
    setIfMissing(node, artistId, file.getParentDirectory().getFileName());
    if (! readTags)
        return;

    const auto& tags = audioReader.metadataValues;
    // With at least one tag present, a missing title falls back to the file name, and a missing
    // album or artist to "unknown", replacing what the node had. A missing genre is empty and
    // skipped, so the old one stays. A file without tags changes none of the four.
    if (tags.size() > 0)
    {
        const std::pair<const juce::Identifier*, juce::String> values[] {
            { &titleId, tags.getValue("TIT2", name) },
            { &albumId, tags.getValue("TALB", unknown) },
            { &artistId, tags.getValue("TPE1", unknown) },
            { &genreId, tags.getValue("genre", {}) },
        };
        for (const auto& [property, value] : values)
            if (value.isNotEmpty())
                node.setProperty(*property, value, nullptr);
    }
    // Catches an artist stored as empty text, which the presence test above does not fill.
    if (node[artistId].toString().isEmpty())
        node.setProperty(artistId, unknown, nullptr);
}

juce::ValueTree LibraryManager::addAudio(juce::File& file, bool readTags)
{
    if (file.getFileNameWithoutExtension().endsWith("_p"))
        return {};
    const std::unique_ptr<juce::AudioFormatReader> audioReader(formatManager.createReaderFor(file));
    // The rate is tested here because the next step divides by it.
    if (audioReader == nullptr || audioReader->sampleRate <= 0.0)
        return {};
    // The cast cuts off the fraction: 59.9 seconds count as 59 and make a sample, 60.0 make a
    // track.
    const auto seconds = static_cast<juce::int64>(static_cast<double>(audioReader->lengthInSamples)
                                                  / audioReader->sampleRate);
    return seconds > 59 ? addTrack(file, readTags) : addSample(file, readTags);
}

//==== Look-ups =======================================================================================
juce::ValueTree LibraryManager::getNodeWithProp(const juce::Identifier& property, const juce::var& value)
{
    const juce::ScopedLock sl(lock);
    return firstWith(root, property, value);
}

juce::ValueTree LibraryManager::getItemWithPath(const juce::String& path)
{
    const juce::ScopedLock sl(lock);
    // The whole library is searched by path before audioFile is tried, so a path match in the last
    // tree still wins over an audioFile match in the first.
    if (auto found = getNodeWithProp(pathId, path); found.isValid())
        return found;
    return getNodeWithProp(audioFileId, path);
}

juce::ValueTree LibraryManager::getAssetNumber(int index)
{
    const juce::ScopedLock sl(lock);
    // The index follows the present order, so sorting changes which sample it means. Out of range
    // gives an invalid tree.
    return samples.getChild(index);
}

bool LibraryManager::existsInLibrary(const juce::String& title)
{
    const juce::ScopedLock sl(lock);
    // Tests only the direct children of each tree, not deeper nodes as getNodeWithProp does.
    // Presets and preset packs lie one level further down, under their plug-in, and are not found.
    for (int i = root.getNumChildren(); --i >= 0;)
        if (root.getChild(i).getChildWithProperty(titleId, title).isValid())
            return true;
    return false;
}

bool LibraryManager::existsInLibrary(const juce::File& file)
{
    const juce::ScopedLock sl(lock);
    for (int i = root.getNumChildren(); --i >= 0;)
        if (root.getChild(i).getChildWithProperty(pathId, file.getFullPathName()).isValid())
            return true;
    return false;
}

bool LibraryManager::existsInLibrary(const juce::File& file, const juce::String&) { return existsInLibrary(file); }

juce::StringArray LibraryManager::getArtistList()
{
    const juce::ScopedLock sl(lock);
    juce::StringArray artists;
    // Only tracks are asked, in tree order; a track without an artist adds one empty name.
    for (const auto& track : tracks)
        artists.addIfNotAlreadyThere(track[artistId].toString());
    return artists;
}

//==== Menus ==========================================================================================
LibraryManager::MenuIconMaker LibraryManager::setMenuIconMaker(MenuIconMaker maker)
{
    // The old maker is handed back so that the caller can restore it later; an empty maker turns
    // the icons off.
    auto previous = std::move(menuIconMaker());
    menuIconMaker() = std::move(maker);
    return previous;
}

void LibraryManager::sortSamples()
{
    // A running scan holds the lock for one file at a time: the menu is then shown in the present order.
    const juce::ScopedTryLock stl(lock);
    if (! stl.isLocked())
        return;
    ValueTreeSorter sorter("artist", "title");
    // The last argument gives up a stable order: entries equal in artist and title may change
    // places.
    samples.sort(sorter, nullptr, false);
}

juce::PopupMenu LibraryManager::getSamplesMenu()
{
    sortSamples();
    const juce::ScopedLock sl(lock);
    // An id is 100000 plus the sample's index, so 100003 leads to getAssetNumber(3). This holds
    // only until the tree is sorted or changed again.
    return menuOf(samples, 100000, juce::Colours::lightblue, MenuIcon::triangle);
}

juce::PopupMenu LibraryManager::getTracksMenu()
{
    {
        // The scanner appends tracks: sorted only when nobody else is at the trees.
        const juce::ScopedTryLock stl(lock);
        if (stl.isLocked())
        {
            ValueTreeSorter sorter("artist", "title");
            tracks.sort(sorter, nullptr, false);
        }
    }
    const juce::ScopedLock sl(lock);
    // Ids start at 1 because a juce::PopupMenu reports 0 when nothing was chosen. They stay below
    // the sample ids for up to 99999 tracks.
    return menuOf(tracks, 1, juce::Colours::lightseagreen, MenuIcon::list);
}

juce::PopupMenu LibraryManager::menuOf(const juce::ValueTree& tree, int firstId, juce::Colour colour, MenuIcon icon)
{
    juce::PopupMenu result, artistMenu;
    juce::String lastArtist;
    // Closes the run of one artist: the gathered items become a submenu, and gathering starts
    // again with an empty menu.
    const auto addArtist = [&] {
        auto drawable = menuIconMaker() ? menuIconMaker()(icon) : nullptr;
        result.addSubMenu(lastArtist, artistMenu, true, std::move(drawable), false);
        artistMenu = juce::PopupMenu();
    };
    const int count = tree.getNumChildren();
    for (int i = 0; i < count; ++i)
    {
        const auto child = tree.getChild(i);
        const auto artist = child[artistId].toString();
        // For the artists A, A, B and firstId 1, the first item finds the menu empty and adds no
        // submenu. At B the items 1 and 2 go under "A", and the last pass puts item 3 under "B".
        // In an unsorted tree one artist gets a submenu for each run.
        if (artist != lastArtist && artistMenu.getNumItems() > 0)
            addArtist();
        lastArtist = artist;
        // The hue turns by a thousandth of the circle per entry, so neighbours look nearly alike
        // while item 250 is a quarter turn away.
        artistMenu.addColouredItem(firstId + i, child[titleId].toString(),
                                   colour.withRotatedHue(static_cast<float>(i) / 1000.0f), true, false);
        if (i == count - 1)
            addArtist();
    }
    return result;
}

//==== Store clips ====================================================================================
juce::ValueTree LibraryManager::getAsset(int clipId)
{
    if (clipId == -1)
        return {};
    const juce::ScopedLock sl(lock);
    if (auto found = samples.getChildWithProperty(idId, clipId); found.isValid())
        return found;
    // The caller gets an invalid tree now and finds the clip by a later look-up, once its record
    // is stored. Nothing marks the id as asked, so each call that misses asks again.
    api.getClipInfo(clipId, false, false);
    return {};
}

// An unknown clip counts as not owned, and asking about it sends the request for its record as a
// side effect.
bool LibraryManager::isClipOwned(int clipId) { return static_cast<bool>(getAsset(clipId)[ownedId]); }

void LibraryManager::addOrUpdateAsset(const juce::ValueTree& clip)
{
    const int id = clip.getProperty(idId, -1);
    if (id == -1)
        return;
    const juce::ScopedLock sl(lock);
    auto node = samples.getChildWithProperty(idId, id);
    // Compares the nodes themselves, not their contents. A caller may pass the stored node, and
    // copying a node onto itself would clear the children it is about to read.
    if (node == clip)
        return;
    if (! node.isValid())
    {
        node = juce::ValueTree("sample");
        node.setProperty(idId, id, nullptr);
        samples.appendChild(node, nullptr);
    }
    // The stored node ends up with exactly the record's properties: a local "path" that the record
    // lacks is lost.
    node.copyPropertiesAndChildrenFrom(clip, nullptr);
}

void LibraryManager::addOrUpdateClip(juce::ValueTree clip)
{
    if (! clip.hasProperty(pathId))
    {
        // The preview link wins whenever the property exists, even when it is empty. The clip
        // shares its node with the caller, so a path set here appears in the caller's tree too.
        const auto link = clip.hasProperty(previewLinkId) ? clip[previewLinkId] : clip[downloadLinkId];
        if (link.toString().isNotEmpty())
            if (const auto local = getLocalFileForDownload(juce::URL(link.toString())); local.existsAsFile())
                clip.setProperty(pathId, local.getFullPathName(), nullptr);
    }
    if (! clip.hasProperty(pathId))
        return;
    // Cleaned before the look-up, as entries are matched by the exact text of the path.
    clip.setProperty(pathId, cleanFilePath(clip[pathId].toString()), nullptr);

    const juce::ScopedLock sl(lock);
    // The length is in seconds and a missing one counts as 0: 59.5 goes to the samples, 60.0 to
    // the tracks, the same border as in addAudio. Only the chosen tree is searched for the path.
    auto tree = static_cast<double>(clip.getProperty(lengthId, 0.0)) < 60.0 ? samples : tracks;
    if (auto existing = tree.getChildWithProperty(pathId, clip[pathId]); existing.isValid())
    {
        // Values are laid over the entry, so properties the clip lacks stay, unlike in
        // addOrUpdateAsset.
        for (int i = 0; i < clip.getNumProperties(); ++i)
            existing.setProperty(clip.getPropertyName(i), clip[clip.getPropertyName(i)], nullptr);
        return;
    }
    tree.appendChild(clip.createCopy(), nullptr);
}

void LibraryManager::copyMeta(const juce::ValueTree& source)
{
    const juce::ScopedLock sl(lock);
    // The audio file is tried first, the id only if that finds nothing. A source with neither
    // finds no target, as firstWith skips nodes without the property. The source may be the stored
    // node itself, in which case there is nothing to copy.
    auto target = source.hasProperty(audioFileId) ? firstWith(root, audioFileId, source[audioFileId])
                                                  : juce::ValueTree();
    if (! target.isValid())
        target = firstWith(root, idId, source[idId]);
    if (! target.isValid() || target == source)
        return;
    for (int i = 0; i < source.getNumProperties(); ++i)
        target.setProperty(source.getPropertyName(i), source[source.getPropertyName(i)], nullptr);
}

juce::ValueTree LibraryManager::getOrCreateTrackWithPath(juce::String path)
{
    path = cleanFilePath(path).replace("file://localhost", {}).replace("file:///", "/");
    path = juce::URL::removeEscapeChars(path);
    const auto file = fileAt(path);
    if (juce::URL::isProbablyAWebsiteURL(path) || file == juce::File() || ! file.exists())
        return {};

    // One hold covers the search and the append, so two callers cannot both add the same path.
    // Samples are looked through first: a file indexed as a sample is answered with that node, not
    // with a new track.
    const juce::ScopedLock sl(lock);
    // The track made by an earlier call is found again too: one entry per path.
    for (const auto* tree : { &samples, &tracks })
        if (auto found = tree->getChildWithProperty(pathId, file.getFullPathName()); found.isValid())
            return found;
    juce::ValueTree track("Track");
    track.setProperty(pathId, file.getFullPathName(), nullptr)
        .setProperty(artistId, unknown, nullptr)
        .setProperty(
            filenameId,
            juce::File::createLegalFileName(file.getFileNameWithoutExtension()).retainCharacters(trackNameCharacters),
            nullptr);
    // The node itself is appended, so the caller's changes to the result reach the library. It has
    // no length yet, as the file is not opened here.
    tracks.appendChild(track, nullptr);
    return track;
}

juce::ValueTree LibraryManager::getAssetFor(const juce::File& file)
{
    if (! file.exists())
        return {};
    const juce::ScopedLock sl(lock);
    if (auto found = samples.getChildWithProperty(pathId, file.getFullPathName()); found.isValid())
        return found;
    // This node gets no id, so deleteItem treats it as the user's local entry and not as a store
    // clip.
    juce::ValueTree clip("clip");
    clip.setProperty(pathId, file.getFullPathName(), nullptr)
        .setProperty(artistId, file.getParentDirectory().getFileName(), nullptr);
    samples.appendChild(clip, nullptr);
    return clip;
}

void LibraryManager::updateTrackFileInfo(juce::ValueTree& track, juce::ValueTree& info)
{
    const auto file = fileAt(track[pathId].toString());
    if (file == juce::File() || ! file.existsAsFile())
        return;
    // The file is opened with a format manager of its own and before the lock is taken, so a slow
    // disk does not hold up others at the trees.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> audioReader(formats.createReaderFor(file));
    if (audioReader == nullptr)
        return;

    const juce::ScopedLock sl(lock);
    const auto milliseconds = static_cast<double>(audioReader->lengthInSamples) / 44.1;
    track.setProperty(durationId, milliseconds, nullptr);
    if (! info.isValid())
    {
        const auto& tags = audioReader->metadataValues;
        // Without info the tags describe the track; a file without tags gets only its duration.
        if (tags.size() > 0)
        {
            const auto name = juce::File::createLegalFileName(file.getFileNameWithoutExtension())
                                  .retainCharacters(trackNameCharacters);
            track.setProperty(filenameId, name, nullptr)
                .setProperty(titleId, tags.getValue("TIT2", name), nullptr)
                .setProperty(artistId, tags.getValue("TPE1", unknown), nullptr)
                .setProperty(albumId, tags.getValue("TALB", unknown), nullptr)
                .setProperty(durationId, milliseconds, nullptr);
        }
    }
    else
    {
        // Each value is stored as text, even a number.
        for (int i = info.getNumProperties(); --i >= 0;)
            track.setProperty(info.getPropertyName(i), info[info.getPropertyName(i)].toString(), nullptr);
        // Each child becomes one property, its type as the name and its "value" as the value. A
        // duration is turned from seconds into milliseconds, 12.5 into 12500. The child inside
        // info is rewritten too, so pass a freshly read info on each call.
        for (auto child : info.getOrCreateChildWithName("track", nullptr))
        {
            if (child.hasType(durationId))
                child.setProperty("value", static_cast<double>(child["value"]) * 1000.0, nullptr);
            track.setProperty(child.getType(), child["value"], nullptr);
        }
    }
    sendChangeMessage();
}

//==== Removal ========================================================================================
void LibraryManager::deleteItem(juce::ValueTree node)
{
    const juce::ScopedLock sl(lock);
    // A store clip's "path" may have been copied from a service record: only the library's own folders
    // are deleted from. A local entry's path is the file the user added.
    const bool storeClip = (node.hasType("sample") || node.hasType("clip")) && node.hasProperty(idId);
    const auto ownFolder = [](const juce::File& file) {
        return file.isAChildOf(downloadDirectory()) || file.isAChildOf(appDir().getChildFile("Samples"));
    };
    // For a store clip whose path lies elsewhere, the entry goes and the file stays. A file at any
    // depth below the two folders counts as inside.
    if (const auto file = fileAt(node[pathId].toString()); file.existsAsFile() && (! storeClip || ownFolder(file)))
        file.deleteFile();
    if (node.hasProperty(previewLinkId))
        if (const auto preview = getLocalFileForDownload(juce::URL(node[previewLinkId].toString()));
            preview.existsAsFile())
            preview.deleteFile();

    // The handle keeps the node alive after its removal. A node without a parent is not an error:
    // removing from an invalid tree does nothing.
    node.getParent().removeChild(node, nullptr);
    sendChangeMessage();
}
