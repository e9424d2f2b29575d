/*
 * Works through presets in bulk on a background thread: run() performs the one job stored in job,
 * which refreshes, downloads or exports. Jobs drive the plug-in itself, loading a preset with
 * loadSync(), refreshing or correcting it and storing it with saveSync(), so the current preset
 * changes as they go. Work for the message thread goes through onMessageThread(), whose empty
 * answer means a stop or a vanished owner. Waits on the owner are cut into short polls of
 * threadShouldExit(), so a stop takes effect between steps.
 */
#include "framework/state/PresetScanner.h"

#include "framework/state/PresetFiles.h"
#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"

namespace
{
constexpr int pollMs = 100, busyPollMs = 30;
// Counted in steps of pollMs: 31 polls give a load about 3.1 s to begin, and 24 quiet ones ask for
// about 2.4 s of calm after it.
constexpr int pollsForLoadToBegin = 31, quietPollsAfterLoad = 24;
constexpr int zipCompressionLevel = 9, zipBufferBytes = 16384;
const juce::Identifier packId { "pack" }, nameId { "name" }, presetsId { "presets" }, idId { "id" },
    downloadLinkId { "download_link" }, errorMessageId { "error_message" };

// The factor 100.0 keeps the fraction: 1 of 8 gives "12.5". An empty list gives "0.0" instead of
// dividing by zero.
juce::String percent(int i, int n) { return juce::String(n > 0 ? i * 100.0 / n : 0.0, 1); }

// A file's path below the maker folder that holds it (user or machine-wide); empty when below neither.
juce::String pathInMakerFolder(const juce::File& file)
{
    for (const auto& root : { appDir(), sysAppDir() })
        if (file.isAChildOf(root))
            return file.getRelativePathFrom(root);
    return {};
}

juce::File inside(const juce::File& root, const juce::String& relative)
{
    // getChildFile() also takes absolute paths and "..", so the result is checked to lie below
    // root. An empty path gives root itself, which is not its own child, so a file from outside
    // the maker folders ends as juce::File().
    const auto file = root.getChildFile(relative);
    return file.isAChildOf(root) ? file : juce::File();
}
} // namespace

InternalPlugin::Preset_Scanner::Preset_Scanner(InternalPlugin* ownerPlugin)
    : juce::Thread("QV Content RESCANNER"), owner(ownerPlugin),
      installersFolder(
          juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile(installersFolderName))
{
    const auto brokenClips =
        juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile(brokenClipListName);
    // create() keeps the content of an existing file, so deleting first is what makes each scanner
    // begin with an empty list.
    brokenClips.deleteFile();
    brokenClips.create();
}

InternalPlugin::Preset_Scanner::~Preset_Scanner()
{
    signalThreadShouldExit();
    webClient.shutDown(); // a job waiting for the service returns at once
    stopThread(stopTimeoutMs);
}

void InternalPlugin::Preset_Scanner::stop()
{
    signalThreadShouldExit();
    webClient.cancelOpenRequests(); // the job sees the request to stop before it sends another
    stopThread(stopTimeoutMs);
}

// Runs f on the message thread and waits for its value; empty when a stop came or the owner is
// gone. After a stop f may still run later, so it must capture by value and not refer to the job's
// locals; result and done are shared for the same reason.
template <typename T>
std::optional<T> InternalPlugin::Preset_Scanner::onMessageThread(std::function<T(InternalPlugin&)> f)
{
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync(
        [weak = juce::WeakReference<InternalPlugin>(owner), f = std::move(f), result, done] {
            if (auto* o = weak.get())
                *result = f(*o);
            done->signal();
        });
    // Waiting in steps lets the job leave when the message thread is itself the one waiting in
    // stop(); an endless wait would hold both.
    while (! done->wait(busyPollMs))
        if (threadShouldExit())
            return {};
    return *result;
}

juce::File InternalPlugin::Preset_Scanner::getPluginInstallerFolder() const
{
    return installersFolder.getChildFile(toPathComponentName(owner->getName().replaceCharacter(' ', '_')));
}

juce::File InternalPlugin::Preset_Scanner::getPackInstallerFolder(const juce::String& pack) const
{
    return getPluginInstallerFolder().getChildFile(toPathComponentName(pack));
}

void InternalPlugin::Preset_Scanner::run()
{
    switch (job.load())
    {
        case refreshCurrentJob: refreshCurrent(); break;
        case refreshAllJob: refreshAllPresets(); break;
        case downloadPackJob: downloadPresetsInAllPacks(); break;
        case exportCurrentJob:
            if (const auto name = onMessageThread<juce::String>(
                    [](InternalPlugin& o) { return o.getCurrentPresetName(); }))
                exportPreset(*name);
            break;
        case exportAllPacksJob: exportAllPacks(); break;
        default: break;
    }
}

void InternalPlugin::Preset_Scanner::refreshCurrent()
{
    owner->refreshPresetMeta(true);
    owner->refreshAssetMeta(true);
}

//==== Loading and saving =============================================================================
bool InternalPlugin::Preset_Scanner::ownerBusy() const { return owner->isLoading() || owner->isSaving(); }

bool InternalPlugin::Preset_Scanner::waitWhileOwnerBusy()
{
    while (ownerBusy())
    {
        if (threadShouldExit())
            return false;
        wait(busyPollMs);
    }
    return ! threadShouldExit();
}

// Loads a preset and returns once the owner has settled. The load may not have begun when
// loadPreset() returns, so the first loop waits for it to begin, waitWhileOwnerBusy() for it to
// end, and the last loop for downloads that follow.
void InternalPlugin::Preset_Scanner::loadSync(const juce::String& presetName)
{
    owner->loadPreset(presetName, false);

    for (int polls = 0; ! ownerBusy(); ++polls)
    {
        if (polls >= pollsForLoadToBegin || threadShouldExit())
            return;
        wait(pollMs);
    }
    if (! waitWhileOwnerBusy())
        return;

    // The quiet polls must be consecutive: one load, save or download seen after 23 of them starts
    // the count at 0 again.
    for (int quiet = 0; quiet < quietPollsAfterLoad;)
    {
        if (ownerBusy() || owner->getWebClient().isDownloading({}))
        {
            quiet = 0;
            if (threadShouldExit())
                return;
        }
        else
        {
            ++quiet;
        }
        wait(pollMs);
    }
}

void InternalPlugin::Preset_Scanner::saveSync(bool upload)
{
    if (upload)
        owner->uploadAssets(true);

    struct Saved
    {
        juce::ValueTree metadata;
        juce::File file;
    };
    // Saving, finding the file and copying the metadata happen under one lock, so that all three
    // concern the same preset. The copy is deep because a ValueTree shares its data, and this
    // thread reads it after the lock is released.
    const auto saved = onMessageThread<Saved>([](InternalPlugin& o) {
        const juce::ScopedLock sl(o.presetLock);
        o.saveCurrentPreset();
        const auto found = PresetFiles::findNamed(o.getUserPluginPresetFolder(),
                                                  PresetFiles::fileNameFor(o.getCurrentPresetName()));
        return Saved { o.getCurrentMetadata().createCopy(), found.isEmpty() ? juce::File() : found.getFirst() };
    });

    if (upload && saved.has_value())
        owner->getWebClient().uploadPreset(saved->metadata, saved->file, true);
}

//==== Refreshing =====================================================================================
void InternalPlugin::Preset_Scanner::refreshAllPresets(bool)
{
    const auto names = owner->getPresetsList();
    juce::String last;
    for (int i = 0; i < names.size() && ! threadShouldExit(); ++i)
    {
        const auto& name = names[i];
        displayMessageWindow("REFRESH - " + name + " " + percent(i + 1, names.size()));
        if (name.isEmpty() || name == last)
            continue;
        last = name;
        loadSync(name);
        owner->refreshPresetMeta(true);
        owner->refreshAssetMeta(true);
        saveSync(true);
    }
}

void InternalPlugin::Preset_Scanner::downloadPresetsInAllPacks()
{
    // The pack is that of the current preset, and must be read before the loop, whose loads
    // replace the current preset.
    const auto pack = onMessageThread<juce::String>(
        [](InternalPlugin& o) { return o.getCurrentMetadata()[packId].toString(); });
    if (! pack.has_value())
        return;

    const auto url = juce::URL(ServiceAddress::endpoint("presets/get_pack/"))
                         .withParameter("product_name", owner->getName())
                         .withParameter("pack_name", *pack);
    const auto answer = webClient.makeAPICall(url, true).tree;
    if (answer.hasProperty(errorMessageId))
        return;

    // The preset names are the property values; the property names only serve to reach them.
    // Without a "presets" child the list is invalid and has 0 properties, so nothing is loaded.
    const auto list = answer.getChildWithName(presetsId);
    for (int i = 0; i < list.getNumProperties(); ++i)
    {
        if (! waitWhileOwnerBusy())
            return;
        loadSync(list[list.getPropertyName(i)].toString());
        if (! waitWhileOwnerBusy())
            return;
        owner->refreshPresetMeta(true);
        owner->refreshAssetMeta(true);
        if (! waitWhileOwnerBusy())
            return;
    }
}

//==== Exporting ======================================================================================
void InternalPlugin::Preset_Scanner::exportPreset(const juce::String& presetName)
{
    struct Found
    {
        juce::ValueTree entry, asset;
        juce::File file;
    };
    const auto found = onMessageThread<Found>([presetName](InternalPlugin& o) {
        return Found { o.getMetaForPreset(presetName).createCopy(), o.getAssetForPreset(presetName).createCopy(),
                       o.getPresetFile(presetName) };
    });
    if (! found.has_value() || ! found->file.existsAsFile())
        return;

    // User presets and presets outside a pack folder are never exported.
    const auto packFolder = found->file.getParentDirectory().getFileName();
    if (packFolder.isEmpty() || packFolder == owner->getName() || packFolder == userPackName)
        return;

    const auto root = getPackInstallerFolder(packFolder);
    const auto relative = pathInMakerFolder(found->file);
    // The path below the maker folder is kept, as in "Presets/Synth/Pads/Warm.fx", so an archive
    // of root has entries of the form StartupInstallers accepts. A preset already copied is
    // skipped; delete its copy to export it anew.
    const auto target = inside(root, relative);
    if (target == juce::File() || target.existsAsFile())
        return;

    auto file = found->file;
    const auto entryPack = found->entry.getProperty(packId, userPackName).toString();
    // The folder on disk decides the pack. A missing pack property reads as userPackName, which
    // was ruled out above, so it counts as a mismatch too.
    if (entryPack.isEmpty() || entryPack != packFolder)
    {
        loadSync(presetName);
        const auto corrected = onMessageThread<bool>([packFolder](InternalPlugin& o) {
            const auto pack = o.getCurrentMetadata()[packId].toString();
            // Checked again after loading, since the loaded metadata can already be right; then
            // nothing is saved.
            if (pack.isNotEmpty() && pack == packFolder)
                return false;
            o.setPack(packFolder);
            return true;
        });
        if (! corrected.has_value())
            return;
        if (*corrected)
        {
            saveSync(false);
            // The save can leave the preset in another folder, so its file is looked up again;
            // target keeps the path of the file first found.
            if (const auto again = onMessageThread<juce::File>(
                    [presetName](InternalPlugin& o) { return o.getPresetFile(presetName); }))
                file = *again;
        }
    }

    target.getParentDirectory().createDirectory();
    file.copyFileTo(target);

    const auto link = found->asset[downloadLinkId].toString();
    if (link.isEmpty())
        return;
    const auto audio = getLocalFileForDownload(juce::URL(link));
    if (! audio.existsAsFile())
    {
        owner->getWebClient().downloadAudio(found->asset.getProperty(idId, -1), {}, false);
        return;
    }
    // Audio keeps its path below the maker folder as well; a file from outside gives no copy, and
    // one already in the pack folder stays.
    if (const auto copy = inside(root, pathInMakerFolder(audio)); copy != juce::File() && ! copy.exists())
    {
        copy.getParentDirectory().createDirectory();
        audio.copyFileTo(copy);
    }
}

void InternalPlugin::Preset_Scanner::exportAllPacks()
{
    const auto packs = onMessageThread<juce::StringArray>([](InternalPlugin& o) {
        juce::StringArray names;
        for (const auto& record : o.getPackTree())
            names.add(record.getProperty(nameId, record.getType().toString()).toString());
        return names;
    });
    if (! packs.has_value())
        return;

    for (const auto& pack : *packs)
    {
        if (pack == userPackName)
            continue;
        const auto names = owner->getPresetsInPack(pack);
        for (int i = 0; i < names.size() && ! threadShouldExit(); ++i)
        {
            displayMessageWindow("EXPORT - " + pack + " : " + names[i] + " " + percent(i, names.size()) + "%");
            exportPreset(names[i]);
        }
    }
    // After a stop this only makes the folder: zip_all_packs() checks the flag before its first
    // archive.
    zip_all_packs();
}

void InternalPlugin::Preset_Scanner::zip_all_packs()
{
    const auto dir = getPluginInstallerFolder();
    dir.createDirectory();

    for (const auto& pack : dir.findChildFiles(juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        // A stop leaves the archives made so far; the one being made is not written.
        if (threadShouldExit())
            return;
        juce::ZipFile::Builder builder;
        for (const auto& entry : juce::RangedDirectoryIterator(pack, true, "*", juce::File::findFiles,
                                                               juce::File::FollowSymlinks::noCycles))
        {
            if (threadShouldExit())
                return;
            // addFile() only notes the file; its data is read in writeToStream(). Entry names are
            // relative to the pack folder with "/" between the parts, as the zip format requires.
            builder.addFile(entry.getFile(), zipCompressionLevel,
                            entry.getFile().getRelativePathFrom(pack).replaceCharacter('\\', '/'));
        }

        const auto archive = dir.getChildFile(pack.getFileName() + ".zip");
        // FileOutputStream appends to an existing file, so the old archive has to go first.
        // Deleting it only now means that a stop while the files are collected leaves it in place.
        archive.deleteFile();
        juce::FileOutputStream out(archive, zipBufferBytes);
        if (out.openedOk())
            builder.writeToStream(out, nullptr);
    }
}
