// How audio reaches a player's clip: the load dialog, files (store previews and their full versions),
// library and store items, audio in memory, the load menu, and what the player learns of a loaded file.
#include "sampler/player/SamplePlayer.h"

#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"
#include "sampler/ScannerPresetUploader.h"

namespace
{
// These spellings are shared with the library and store items read in loadAudio and with the
// metadata tree; changing one makes the lookup miss values stored under the old name.
const juce::Identifier filenameId { "filename" }, pathId { "path" }, titleId { "title" }, artistId { "artist" },
    albumId { "album" }, durationId { "duration" }, lengthId { "length" }, loopStartId { "loop_start" },
    loopEndId { "loop_end" }, bpmId { "bpm" }, tempoId { "tempo" }, audioFileId { "audioFile" },
    downloadLinkId { "download_link" }, previewLinkId { "preview_link" };

// One launcher for all players, created on first use. While it is empty, triggerLoadDialog opens
// the chooser itself.
SamplePlayer::FileChooserLauncher& chooserLauncher()
{
    static SamplePlayer::FileChooserLauncher launcher;
    return launcher;
}

SamplePlayer::BrowserOpener& browserOpener()
{
    static SamplePlayer::BrowserOpener opener;
    return opener;
}

// Makes a tag key usable as a property name: "My Tag-1" becomes "MyTag1". A key without one legal
// character comes back empty, which callers must check.
juce::String reducedKey(const juce::String& key)
{
    return key.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

// The file's name without extension as a legal file name, keeping only letters, digits and "_".
juce::String cleanName(const juce::File& file)
{
    // "My Kick (1).wav" gives "MyKick1", so different files can share one clean name.
    return reducedKey(juce::File::createLegalFileName(file.getFileNameWithoutExtension()));
}

// A copy of the menu whose item ids (in every submenu) are moved up by offset.
juce::PopupMenu withIdsMovedBy(const juce::PopupMenu& menu, int offset)
{
    juce::PopupMenu moved;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        // A copy, so the menu passed in keeps its ids.
        auto item = it.getItem();
        if (item.subMenu != nullptr)
            item.subMenu = std::make_unique<juce::PopupMenu>(withIdsMovedBy(*item.subMenu, offset));
        // Id 0 means the item returns no choice, as with separators and submenu headings, so it
        // must stay 0. With an offset of 199999, id 1 becomes 200000.
        if (item.itemID > 0)
            item.itemID += offset;
        moved.addItem(std::move(item));
    }
    return moved;
}

// The test is case-sensitive: "kick_p" is a preview, "kick_P" is not.
bool isPreviewName(const juce::String& nameWithoutExtension) { return nameWithoutExtension.endsWith("_p"); }

} // namespace

// Hands back the launcher it replaces, so that a caller can put it back later; passing an empty
// one restores the built-in dialog.
SamplePlayer::FileChooserLauncher SamplePlayer::setFileChooserLauncher(FileChooserLauncher launcher)
{
    auto previous = std::move(chooserLauncher());
    chooserLauncher() = std::move(launcher);
    return previous;
}

SamplePlayer::BrowserOpener SamplePlayer::setOnlineBrowserOpener(BrowserOpener opener)
{
    auto previous = std::move(browserOpener());
    browserOpener() = std::move(opener);
    return previous;
}

//==== The dialog =====================================================================================
void SamplePlayer::triggerLoadDialog()
{
    // The pattern is the dialog's long-standing one; FLAC files load all the same when chosen otherwise.
    fileChooser = std::make_unique<juce::FileChooser>("Load Audio", juce::File(), "*.wav;*.aif;*.aiff;*.mp3", true,
                                                      false, nullptr);
    // The dialog can outlive the player, so the completion holds a weak reference and does nothing
    // once the player is gone. A cancelled dialog yields an empty File, which loadAudio ignores.
    juce::WeakReference<InternalPlugin> weak(this);
    auto completion = [weak](const juce::File& chosen) {
        if (auto* self = dynamic_cast<SamplePlayer*>(weak.get()))
            self->loadAudio(chosen);
    };
    // An installed launcher gets the prepared chooser and the same completion, and no dialog is
    // opened here.
    if (auto& launch = chooserLauncher())
    {
        launch(*fileChooser, completion);
        return;
    }
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::canSelectDirectories;
    // The chooser has to live until the asynchronous dialog ends, which is why it is a member and
    // not a local.
    fileChooser->launchAsync(flags,
                             [completion](const juce::FileChooser& chooser) { completion(chooser.getResult()); });
}

//==== Files, items and buffers =======================================================================
void SamplePlayer::loadAudio(juce::File file)
{
    if (file == juce::File())
        return;
    // Set before the test for the same file, so choosing the loaded file again still marks the
    // player dirty, though nothing is reloaded.
    setDirty(true);
    if (clip->getFile().existsAsFile() && clip->getFile() == file)
        return;

    // The name in the metadata is the cleaned one, while the comparison uses the plain file name.
    // "My Kick.wav" is stored as "MyKick" and therefore counts as different, which clears the
    // player before loading.
    auto loaded = getCurrentMetadata()[filenameId].toString();
    if (loaded.isEmpty())
        loaded = getAssetFile().getFullPathName();
    if (loaded.isNotEmpty() && loaded != file.getFileNameWithoutExtension())
        clear();

    // A store preview gives way to its full version lying beside it, which the user therefore owns.
    if (const auto name = file.getFileNameWithoutExtension(); isPreviewName(name))
    {
        // Drops the "_p". The loop runs through all the extensions, so the last match wins: for
        // "kick_p.mp3" beside kick.wav and kick.flac, kick.flac is loaded.
        const auto base = name.dropLastCharacters(2);
        for (const auto* extension : { ".wav", ".aif", ".aiff", ".flac" })
            if (const auto full = file.getSiblingFile(base + extension); full.existsAsFile())
            {
                setPresetOwned(true);
                file = full;
            }
    }

    resetSampler();
    // A clip that has no sample rate yet takes the player's before the load begins; a rate already
    // set is kept.
    if (clip->getSampleRate() <= 0.0f)
        clip->setSampleRate(internalRate());
    clip->loadFileToClip(file, false);
}

void SamplePlayer::loadAudio(juce::ValueTree item)
{
    if (! item.isValid())
        return;
    // Yields an empty File unless the text is an absolute path to an existing file. The absolute
    // test comes first because juce::File must not be constructed from a relative path.
    auto existing = [](const juce::var& path) {
        const auto text = path.toString();
        return juce::File::isAbsolutePath(text) && juce::File(text).existsAsFile() ? juce::File(text) : juce::File();
    };

    // The item's own audio file has priority over its general path; links are considered only when
    // neither exists on disk.
    auto file = existing(item[audioFileId]);
    if (file == juce::File())
        file = existing(item[pathId]);

    // The full version when there is a link to it, else the preview; a missing copy is fetched and loads
    // when its download is announced.
    const auto link = item.hasProperty(downloadLinkId) ? item[downloadLinkId].toString()
                                                       : item[previewLinkId].toString();
    if (file == juce::File() && link.isNotEmpty())
    {
        const juce::URL address(link);
        if (const auto local = getLocalFileForDownload(address); local.existsAsFile())
            file = local;
        else
            getWebClient().download(address);
    }

    // Still empty when a download was just started or the item names no usable source; the player
    // then keeps what it has.
    if (file != juce::File())
        loadAudio(file);
}

// Replaces the clip's audio directly, without the file path's name comparison or resetSampler. The
// RMS is refreshed last because it has to describe the new samples.
void SamplePlayer::loadAudio(juce::AudioBuffer<float>& buffer)
{
    setDirty(true);
    clip->clear();
    if (clip->getSampleRate() <= 0.0f)
        clip->setSampleRate(internalRate());
    clip->setBuffer(buffer);
    clip->refreshFullRMS();
}

//==== The load menu ==================================================================================
juce::PopupMenu SamplePlayer::getLoadMenu()
{
    auto icon = [](Icon which) -> std::unique_ptr<juce::Drawable> { return iconFor(which); };
    juce::PopupMenu menu;
    // Without a library the menu holds just the player's own entries, and loadMenuCallback repeats
    // the null check for library ids.
    if (auto* library = getSharedData().getLibrary())
    {
        menu.addSubMenu("Samples", library->getSamplesMenu(), true, icon(Icon::samples));
        // The library numbers its tracks from 1, where the player's own ids lie: they move up to 200000.
        menu.addSubMenu("Tracks", withIdsMovedBy(library->getTracksMenu(), firstLibraryTrackId - 1), true,
                        icon(Icon::tracks));
    }
    menu.addSeparator();
    menu.addItem(loadFileId, "Load File", true, false, icon(Icon::loadFile));
    menu.addItem(scanForAudioId, "Scan for Audio", true, false, icon(Icon::scan));
    menu.addItem(browseOnlineId, "Browse Online", true, false, icon(Icon::browse));
    return menu;
}

void SamplePlayer::loadMenuCallback(int id)
{
    auto* library = getSharedData().getLibrary();
    // The ranges are tested from the highest down, since a track id would also pass the sample
    // test below.
    if (id >= firstLibraryTrackId)
    {
        if (library != nullptr)
        {
            juce::ValueTree track;
            {
                // The lock covers only the lookup, so it is not held while loadAudio touches files
                // or starts a download. The library's track 3 arrives as firstLibraryTrackId + 2
                // and gives child 2; an index out of range gives an invalid tree, which loadAudio
                // ignores.
                const juce::ScopedLock sl(library->getLock());
                track = library->tracks.getChild(id - firstLibraryTrackId);
            }
            loadAudio(track);
        }
    }
    else if (id >= firstLibrarySampleId)
    {
        if (library != nullptr)
            loadAudio(library->getAssetNumber(id - firstLibrarySampleId));
    }
    else if (id == loadFileId)
        triggerLoadDialog();
    else if (id == scanForAudioId)
    {
        if (library != nullptr)
            library->selectLibraryPaths();
    }
    else if (id == browseOnlineId)
    {
        // With no opener installed the menu entry does nothing.
        if (auto& open = browserOpener())
            open(*this);
    }
    else if (id == scanAndUploadId)
        scanAndUploadPresets();
}

void SamplePlayer::scanAndUploadPresets(juce::ChangeListener* scanEndListener)
{
    // A call during a running scan is dropped, and its listener is not passed on.
    if (isScanningPresets())
        return;
    // Destroys the finished uploader before the new one is constructed; the assignment alone would
    // build the new one while the old still existed.
    presetUploader.reset();
    presetUploader = std::make_unique<ScannerPresetUploader>(this, scanEndListener);
}

bool SamplePlayer::isScanningPresets() const { return presetUploader != nullptr && presetUploader->isThreadRunning(); }

//==== After a load ===================================================================================
void SamplePlayer::loadClipFinished()
{
    // Leaves early while the clip is loading, empty or being recorded, or when no file on disk
    // stands behind it, so audio without a file gets no metadata here.
    if (clip->isLoading() || ! hasSamples() || recording.load() || ! clip->getFile().existsAsFile())
        return;

    // The file's own values go in first, then those of the library's item for the same path.
    createBasicMetaData();
    const auto length = clipLength();
    if (getPlayMode() == Loop)
        setToLikelyLoopLength(length);

    if (auto* library = getSharedData().getLibrary())
        if (const auto item = library->getItemWithPath(clip->getFile().getFullPathName()); item.isValid())
            addAssetMetaData(item, false);
    refreshAssetMeta(false);

    if (clip->getFile().existsAsFile())
    {
        if (auto* syncLock = getMidiParam(syncLockParam))
        {
            // Both sides are in samples. A clip beyond the track limit is unlocked, a shorter loop
            // is locked, and a shorter clip in another mode keeps the user's setting.
            if ((double) length > trackSeconds * (double) internalRate())
                syncLock->setParamValue(0.0f);
            else if (getPlayMode() == Loop)
                syncLock->setParamValue(1.0f);
        }
        // Must follow the sync lock's update, because refreshMode reads that parameter to decide
        // whether to resync.
        refreshMode();
        checkOwnership();
        sendChangeMessage();
    }
}

void SamplePlayer::createBasicMetaData()
{
    const auto file = clip->getFile();
    if (! file.existsAsFile())
        return;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return;

    // A tree that is already valid is kept and updated in place; otherwise the one for the clean
    // file name is fetched.
    if (! getMetaTree().isValid())
        getMetaTree() = getMetaForPreset(cleanName(file));
    writeFileMetaData(getMetaTree(), file, *reader, getBPM());
}

// The tree is passed by value, but a ValueTree refers to shared data, so the properties set here
// appear in the caller's tree.
void SamplePlayer::writeFileMetaData(juce::ValueTree metadata, const juce::File& file,
                                     const juce::AudioFormatReader& reader, float bpm)
{
    const auto clean = cleanName(file);
    const auto& values = reader.metadataValues;
    // These stand when the file has no tags at all. Once it has one, a missing artist or album
    // reads "unknown", and a missing title is still the clean name.
    juce::String title = clean, artist = "Unknown", album;
    if (values.size() > 0)
    {
        // ID3v2 frame names for title, lead artist and album.
        title = values.getValue("TIT2", clean);
        artist = values.getValue("TPE1", "unknown");
        album = values.getValue("TALB", "unknown");
        // Each key keeps only letters, digits and "_" as a property name, holding that key's value.
        for (const auto& key : values.getAllKeys())
            if (const auto name = reducedKey(key); name.isNotEmpty())
                metadata.setProperty(name, values[key], nullptr);
    }

    // Written after the copied tags, so a tag that happens to be called "path" or "title" cannot
    // replace the player's value.
    metadata.setProperty(filenameId, clean, nullptr);
    metadata.setProperty(pathId, file.getFullPathName(), nullptr);
    metadata.setProperty(titleId, title, nullptr);
    metadata.setProperty(artistId, artist, nullptr);
    metadata.setProperty(albumId, album, nullptr);
    // The file's own length in seconds, whatever rate the player runs at.
    const double seconds = reader.sampleRate > 0.0 ? (double) reader.lengthInSamples / reader.sampleRate : 0.0;
    // 88200 samples at 44100 Hz give 2.0 in both properties; a reader without a sample rate gives
    // 0.
    metadata.setProperty(durationId, std::isfinite(seconds) ? seconds : 0.0, nullptr);
    metadata.setProperty(lengthId, std::isfinite(seconds) ? seconds : 0.0, nullptr);

    // A loop start already in the tree wins, whether it was stored earlier or just copied from a
    // tag named "loop_start". Start and end are set together.
    if (values.containsKey("Loop0Start") && ! metadata.hasProperty(loopStartId))
    {
        metadata.setProperty(loopStartId, values["Loop0Start"], nullptr);
        metadata.setProperty(loopEndId, values["Loop0End"], nullptr);
    }
    // The tempo is the caller's, not read from the file: createBasicMetaData passes the player's
    // getBPM().
    metadata.setProperty(bpmId, bpm, nullptr);
    metadata.setProperty(tempoId, bpm, nullptr);
}

//==== Ownership of previews ==========================================================================
bool SamplePlayer::isPresetOwned() { return ! isPreviewName(clip->getFile().getFileNameWithoutExtension()); }

void SamplePlayer::setPresetOwned(bool owned)
{
    getCurrentMetadata().setProperty("owned", owned, nullptr);
    checkOwnership();
}

// Empty when the clip has no file or the file has since gone from disk.
juce::String SamplePlayer::getLoadedFilePath() const
{
    const auto file = clip->getFile();
    return file.existsAsFile() ? file.getFullPathName() : juce::String();
}

bool SamplePlayer::loadedAudioIsPreview() const
{
    // The name alone is not enough: a player with nothing loaded does not count as holding a
    // preview.
    return isLoaded() && isPreviewName(clip->getFile().getFileNameWithoutExtension());
}
