/*
 * Joins the library's trees under one root, loads and saves them, and answers questions about
 * presets and packs from those trees and from the preset folders. Tree look-ups take one
 * re-entrant lock, so they may call each other while holding it. A pack look-up marks the record
 * as asked before it turns to the web client; the answer comes back through updatePackMeta or
 * updateAudioPackMeta, which merge it into the stored record. Nodes are handed out by reference,
 * so a caller sees later changes while its node stays in the tree. At the end the downloads, the
 * scan and the reader stop before the indexes are written.
 */
#include "online/LibraryManager.h"

#include "framework/state/SafeValueTreeReader.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "online/AudioScanner.h"
#include "online/LibraryReader.h"
#include "online/LibraryViews.h"
#include "online/PackDownloader.h"

namespace
{
// One word has two roles here: packId is a property of a preset, packNodeId the type of a pack
// record's node.
const juce::Identifier nameId { "name" }, idId { "id" }, ownedId { "owned" }, packId { "pack" }, priceId { "price" },
    producerId { "producer_id" }, assetId { "asset" }, checkedServerId { "checkedServer" }, packNodeId { "pack" },
    presetsId { "presets" }, presetNodeId { "preset" };

// Folders are listed by their whole name (a pack "Vol. 2" is looked for again as "Vol. 2"), preset files
// by their base name.
juce::StringArray namesIn(const juce::File& folder, int whatToFind, const juce::String& extension)
{
    juce::StringArray names;
    const auto follow = whatToFind == juce::File::findDirectories ? juce::File::FollowSymlinks::yes
                                                                  : juce::File::FollowSymlinks::no;
    // Only the folder's own level is searched. An extension ".fx" becomes the pattern "*.fx"; an
    // empty one lists everything of the wanted kind.
    for (const auto& f : folder.findChildFiles(whatToFind, false, extension.isEmpty() ? "*" : "*" + extension, follow))
        names.addIfNotAlreadyThere(extension.isEmpty() ? f.getFileName() : f.getFileNameWithoutExtension());
    return names;
}

juce::StringArray inBothPresetFolders(const juce::String& relative, int whatToFind, const juce::String& extension)
{
    juce::StringArray names;
    for (const auto& root : { factoryPresetDir(), presetDir() })
        names.addArray(namesIn(root.getChildFile(relative), whatToFind, extension));
    // A pack present in both folders is listed once. Case counts, so "Bass" and "bass" both stay.
    names.removeDuplicates(false);
    // Natural order compares digits as numbers: "Pack 2" comes before "Pack 10".
    names.sortNatural();
    return names;
}
} // namespace

juce::ValueTree LibraryManager::getPresetsListFor(const juce::String& plugin)
{
    const juce::ScopedLock sl(lock);
    if (plugin == samplePlayerName)
        return samples;
    // Asking about a new plug-in already adds an empty node for it, which then goes into the
    // Presets index with the rest.
    return plugin.isEmpty() ? juce::ValueTree() : presets.getOrCreateChildWithName(plugin, nullptr);
}

juce::ValueTree LibraryManager::getPreset(const juce::String& plugin, const juce::String& name)
{
    // The inner call takes the same lock again, which a re-entrant lock allows; the outer hold
    // keeps the list unchanged between finding and searching it. An invalid list gives an invalid
    // preset.
    const juce::ScopedLock sl(lock);
    return getPresetsListFor(plugin).getChildWithProperty(nameId, name);
}

juce::ValueTree LibraryManager::getPreset(const juce::String& plugin, int id)
{
    const juce::ScopedLock sl(lock);
    return getPresetsListFor(plugin).getChildWithProperty(idId, id);
}

void LibraryManager::updatePreset(const juce::String& plugin, const juce::ValueTree& preset)
{
    // Nothing calls it; the stored node is only looked up, as merging belongs to the preset searcher.
    juce::ignoreUnused(getPreset(plugin, static_cast<int>(preset.getProperty(idId, -1))));
}

juce::StringArray LibraryManager::listPresetPacks(const juce::String& plugin) const
{
    // An empty name would list the presets folder itself.
    if (plugin.isEmpty())
        return {};
    return inBothPresetFolders(toPathComponentName(plugin), juce::File::findDirectories, {});
}

juce::StringArray LibraryManager::listPresetsInPack(const juce::String& plugin, const juce::String& pack) const
{
    // An empty pack names the plug-in's folder itself, where presets outside any pack lie.
    if (plugin.isEmpty())
        return {};
    return inBothPresetFolders(toPathComponentName(plugin) + "/" + toPathComponentName(pack), juce::File::findFiles,
                               ".fx");
}

bool LibraryManager::isPresetOwned(const juce::ValueTree& preset, int userId)
{
    // What is missing counts against the user: without "dirty" the preset is taken as dirty,
    // without "price" as costing 1. So dirty = false with price = 0 is owned, but price = 0 alone
    // is not. An absent asset or producer reads as -11, which must therefore not be a real user's
    // id.
    const bool clean = ! static_cast<bool>(preset.getProperty("dirty", true));
    const auto asset = preset.getChildWithName(assetId);
    return (clean && static_cast<int>(preset.getProperty(priceId, 1)) == 0)
           || (clean && preset[packId].toString() == "Core") || static_cast<bool>(preset.getProperty(ownedId, false))
           || static_cast<bool>(asset.getProperty(ownedId, false))
           || static_cast<int>(asset.getProperty(producerId, -11)) == userId;
}

LibraryManager::LibraryManager() : packDownloader(std::make_unique<PackDownloader>(this))
{
    auto sampleDownloads = appDir().getChildFile("Samples").getChildFile("Downloads");
    sampleDownloads.createDirectory();
    // The members and the root's children are the same nodes from here on, which lets writeIndexes
    // find them by name. Each goes in at index 0, so the order is reversed: AudioPacks, Packs,
    // Presets, Samples, Tracks. A depth-first search of the root meets them in that order.
    for (auto* tree : { &tracks, &samples, &presets, &packs, &audioPacks })
        root.addChild(*tree, 0, nullptr);
    formatManager.registerBasicFormats();

    const auto settingsFile = libraryDir().getChildFile("Settings");
    // On a first run create() also makes the missing parent folders. When the data gives no valid
    // tree, loadSettings leaves the paths empty.
    if (! settingsFile.existsAsFile())
        settingsFile.create();
    juce::MemoryBlock data;
    if (settingsFile.loadFileAsData(data))
        loadSettings(SafeValueTreeReader::readFromData(data));
    // Registered before the reader and any caller can cause a request, so no answer's change
    // message goes unheard.
    api.addChangeListener(this);

    // Recorded before the reader takes the lock for its run; the scan itself waits for the loaded trees.
    scanDirectory(sampleDownloads);
    reader = std::make_unique<LibraryReader>(*this);
    // The thread works on this object, so it starts once the trees are joined and the formats and
    // settings are in place.
    reader->startThread();
}

LibraryManager::~LibraryManager()
{
    packDownloader->stop(-1); // its waits are all cancellable: it ends without being killed
    scanner.reset();          // stops the scan: the trees are written as it left them
    // The reader gets up to ten seconds to end. An index it has not reached keeps its old file, as
    // its flag in reached is still false.
    reader->stopThread(10000);
    // Unregistered before the client shuts down, so that a late change message does not run the
    // dispatch on a library that is going away.
    api.removeChangeListener(this);
    api.shutDown();
    writeIndexes();
}

namespace
{
// Through a temporary file that replaces the target: a failed write keeps the previous file. A file that
// already holds these bytes stays as it is: each synced write costs a busy disk seconds, and every index
// that was read is written again when the library goes (a host's scan makes and drops it each time).
void writeTree(const juce::ValueTree& tree, const juce::File& target)
{
    juce::MemoryOutputStream bytes;
    tree.writeToStream(bytes);
    // The cheap size test comes first: the stored file is read and compared only when the sizes
    // agree.
    if (target.existsAsFile() && target.getSize() == static_cast<juce::int64>(bytes.getDataSize()))
    {
        juce::MemoryBlock stored;
        if (target.loadFileAsData(stored) && stored == bytes.getMemoryBlock())
            return;
    }

    // The temporary file lies beside the target and is deleted by its destructor if it is still
    // there, so each early return below leaves the target untouched.
    juce::TemporaryFile temporary(target);
    {
        // The inner scope closes the stream before the replacement; an open file cannot be moved
        // over the target on every platform.
        juce::FileOutputStream out(temporary.getFile(), 16384);
        if (! out.openedOk())
            return;
        if (! out.write(bytes.getData(), bytes.getDataSize()))
            return;
        // Up to 16384 bytes may still wait in the stream's buffer, so a full disk may show only
        // after the flush. The status is therefore read after it.
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    temporary.overwriteTargetFileWithTemporary();
}
} // namespace

void LibraryManager::writeIndexes()
{
    const auto folder = libraryDir();
    // A plain file of that name would keep the folder from being created.
    if (folder.existsAsFile())
        folder.deleteFile();
    folder.createDirectory();

    const juce::ScopedLock sl(lock);
    // With only indexes 0 to 2 reached, Samples, Tracks and Presets are written while the files of
    // Packs and AudioPacks stay as they were. Each name serves both as the node's type and as the
    // file's name.
    for (size_t i = 0; i < indexNames.size(); ++i)
        if (reached[i])
            writeTree(root.getChildWithName(indexNames[i]), folder.getChildFile(indexNames[i]));

    // Needs no flag: the settings were read in the constructor, before any thread started.
    juce::ValueTree settings("settings");
    saveSettings(settings);
    writeTree(settings, folder.getChildFile("Settings"));
}

void LibraryManager::loadSettings(juce::ValueTree settings)
{
    if (! settings.isValid())
        return;
    settings.getOrCreateChildWithName("Library", nullptr);
    for (const auto& entry : settings.getOrCreateChildWithName("PathList", nullptr))
    {
        const auto path = entry["path"].toString();
        // A relative path would depend on the working directory. A folder that is absent now is
        // left out, and so it is also missing from the settings written at the end.
        if (path.isEmpty() || ! juce::File::isAbsolutePath(path) || ! juce::File(path).exists())
            continue;
        libraryPaths.addIfNotAlreadyThere(juce::File(path));
    }
}

void LibraryManager::saveSettings(juce::ValueTree settings) const
{
    settings.getOrCreateChildWithName("Library", nullptr);
    // The tree is passed by value but shares its node, so the caller's tree is filled. Entries are
    // appended to what is there: pass a fresh tree, or paths appear twice.
    auto list = settings.getOrCreateChildWithName("PathList", nullptr);
    for (int i = 0; i < libraryPaths.getNumPaths(); ++i)
        list.appendChild(juce::ValueTree("pathType").setProperty("path", libraryPaths[i].getFullPathName(), nullptr),
                         nullptr);
}

void LibraryManager::downloadFile(const juce::URL& address)
{
    if (juce::URL::isProbablyAWebsiteURL(address.toString(false)))
        api.download(address);
}

//==== Searches =======================================================================================
juce::ValueTree LibraryManager::searchAudio(const SearchParameters& search)
{
    if (! search.searchLocal)
        return {};
    juce::ValueTree results("results");
    const juce::ScopedLock sl(lock);
    for (const auto* tree : { &samples, &tracks })
        for (const auto& entry : *tree)
        {
            bool hit = false;
            // Numbers are matched as text, so "12" finds the tempos 120 and 128. A missing
            // property reads as empty text.
            for (const auto* key : { "title", "artist", "album", "tempo" })
                hit = hit || entry[key].toString().containsIgnoreCase(search.searchText);
            if (! hit)
                continue;
            // A node can have only one parent, so each result tree gets a copy of its own and the
            // entry stays in the library. searchResults is not emptied here and gathers the hits
            // of successive searches.
            results.appendChild(entry.createCopy(), nullptr);
            searchResults.appendChild(entry.createCopy(), nullptr);
        }
    return results;
}

juce::ValueTree LibraryManager::searchForPlugs(const SearchParameters&) { return juce::ValueTree("results"); }

void LibraryManager::searchOnline(const SearchParameters& search)
{
    if (search.searchOnline)
        api.searchAudio(search);
}

SearchParameters LibraryManager::getLastSearchParams() const { return api.getLastSearch(); }

//==== Pack records ===================================================================================
juce::ValueTree LibraryManager::packsOf(const juce::String& plugin)
{
    // No node can be named after an empty name: nothing is created for it.
    return plugin.isEmpty() ? juce::ValueTree() : packs.getOrCreateChildWithName(plugin, nullptr);
}

juce::ValueTree LibraryManager::getPackMeta(const juce::String& plugin, int id)
{
    if (plugin == samplePlayerName)
        return getAudioPackMeta(id);

    // packsOf takes no lock itself; its callers must hold it.
    const juce::ScopedLock sl(lock);
    auto forPlugin = packsOf(plugin);
    if (! forPlugin.isValid())
        return {};
    auto node = forPlugin.getChildWithProperty(idId, id);
    if (id == -1 || node.hasProperty(checkedServerId))
        return node;

    if (! node.isValid())
    {
        node = juce::ValueTree(packNodeId);
        node.setProperty(idId, id, nullptr);
        forPlugin.appendChild(node, nullptr);
    }
    // Marked before the request, so a second look-up made while the answer is on its way returns
    // at the check above instead of asking again.
    node.setProperty(checkedServerId, true, nullptr);
    api.getPresetPackInfo(id);
    return node;
}

juce::ValueTree LibraryManager::findOrMakeByName(juce::ValueTree parent, const juce::String& name)
{
    const auto proper = toProperName(name);
    auto node = parent.getChildWithProperty(nameId, name);
    if (! node.isValid())
        node = parent.getChildWithProperty(nameId, proper);
    if (! node.isValid())
    {
        // Until loaded is set, each look-up of an unknown name gets a new loose node without a
        // mark, and so asks the service again.
        node = juce::ValueTree(packNodeId);
        // Stored only once the library has loaded; before that the node is answered but not kept.
        if (loaded)
            parent.appendChild(node, nullptr);
    }
    // Names a new node, and renames one that was found under the name as given, so later look-ups
    // meet one spelling.
    if (node[nameId].toString() != proper)
        node.setProperty(nameId, proper, nullptr);
    return node;
}

juce::ValueTree LibraryManager::getPackMeta(const juce::String& plugin, const juce::String& name)
{
    if (plugin == samplePlayerName)
        return getAudioPackMeta(name);

    const juce::ScopedLock sl(lock);
    auto forPlugin = packsOf(plugin);
    if (! forPlugin.isValid())
        return {};
    auto node = findOrMakeByName(forPlugin, name);
    // A known id is enough to skip the request, so a pack read from the index with its id is not
    // asked for by name.
    if (! node.hasProperty(idId) && ! node.hasProperty(checkedServerId))
    {
        node.setProperty(checkedServerId, true, nullptr);
        api.getPresetPackInfo(plugin, name);
    }
    return node;
}

juce::ValueTree LibraryManager::getAudioPackMeta(int id)
{
    const juce::ScopedLock sl(lock);
    // Unlike a preset pack, a stored clip pack is answered as it is, marked or not; only an
    // unknown id goes to the service.
    if (auto found = audioPacks.getChildWithProperty(idId, id); found.isValid())
        return found;
    juce::ValueTree node(packNodeId);
    node.setProperty(idId, id, nullptr).setProperty(checkedServerId, true, nullptr);
    if (loaded)
        audioPacks.appendChild(node, nullptr);
    api.getAudioPackInfo(id);
    return node;
}

juce::ValueTree LibraryManager::getAudioPackMeta(const juce::String& name)
{
    const juce::ScopedLock sl(lock);
    auto node = findOrMakeByName(audioPacks, name);
    if (! node.hasProperty(idId) && ! node.hasProperty(checkedServerId))
    {
        node.setProperty(checkedServerId, true, nullptr);
        api.getAudioPackInfo(name);
    }
    return node;
}

void LibraryManager::updatePackMeta(const juce::String& plugin, const juce::ValueTree& answer)
{
    if (plugin == samplePlayerName)
    {
        updateAudioPackMeta(answer);
        return;
    }
    // Both are needed to merge: the id finds the record, and the name finds one made before the id
    // was known.
    if (! answer.hasProperty(idId) || ! answer.hasProperty(nameId))
        return;
    const juce::ScopedLock sl(lock);
    if (auto forPlugin = packsOf(plugin); forPlugin.isValid())
        merge(forPlugin, answer);
}

void LibraryManager::updateAudioPackMeta(const juce::ValueTree& answer)
{
    if (! answer.hasProperty(idId) || ! answer.hasProperty(nameId))
        return;
    const juce::ScopedLock sl(lock);
    merge(audioPacks, answer);
}

void LibraryManager::merge(juce::ValueTree parent, const juce::ValueTree& answer)
{
    // Takes no lock, so the caller must hold it. Example: "Deep" was looked up by name and has no
    // id; the answer brings id 7. No node has id 7, so the "Deep" record is removed and a new node
    // appended. Whoever still holds the old node sees no further updates.
    auto node = parent.getChildWithProperty(idId, answer[idId]);
    if (! node.isValid())
    {
        // A record made by name before its id was known gives way to the answer's.
        parent.removeChild(parent.getChildWithProperty(nameId, answer[nameId]), nullptr);
        node = juce::ValueTree(packNodeId);
        parent.appendChild(node, nullptr);
    }
    // Properties the answer lacks are removed, the checkedServer mark among them, so a later
    // look-up by id may ask again. Children are not touched, which keeps the presets already
    // known.
    node.copyPropertiesFrom(answer, nullptr);

    auto known = node.getOrCreateChildWithName(presetsId, nullptr);
    const auto listed = answer.getChildWithName(presetsId);
    // The answer lists its presets as property values, and the property names serve only as keys:
    // a = "Bass", b = "Lead" gives two preset nodes. Names already known are skipped, so merging
    // the same answer twice adds nothing. Without a list the loop does not run.
    for (int i = 0; i < listed.getNumProperties(); ++i)
    {
        const auto name = listed[listed.getPropertyName(i)].toString();
        if (! known.getChildWithProperty(nameId, name).isValid())
            known.appendChild(juce::ValueTree(presetNodeId).setProperty(nameId, name, nullptr), nullptr);
    }
}

void LibraryManager::selectLibraryPaths() { ViewMakers<LibraryViews::PathsWindow>::make(*this); }
