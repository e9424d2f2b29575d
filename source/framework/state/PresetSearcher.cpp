/*
 * Runs three kinds of job on one background thread: a text search over a copied preset tree, a
 * walk of the preset folders that collects names, and a pass that fills incomplete library entries
 * from their XML files. A caller or the timer sets the mode and starts the thread, and run() picks
 * the job from that mode. Results go back through post(), so the library list and the results tree
 * change on the message thread. The timer keeps offering the deep refresh until its result is
 * applied, so a search may interrupt it.
 */
#include "framework/state/PresetSearcher.h"

#include "framework/state/PresetFiles.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"

#include <string_view>
#include <vector>

namespace
{
const juce::Identifier nameId { "name" }, idId { "id" }, pathId { "path" }, packId { "pack" }, stateId { "state" },
    assetId { "asset" };
}

InternalPlugin::PresetSearcher::PresetSearcher(InternalPlugin& ownerPlugin)
    : juce::Thread("Preset Searching"), owner(&ownerPlugin)
{
    startTimer(timerPeriodMs);
}

InternalPlugin::PresetSearcher::~PresetSearcher()
{
    // The timer goes first: a tick after stopThread could start the thread again while the object
    // is being destroyed.
    stopTimer();
    stopThread(stopTimeoutMs);
}

juce::String InternalPlugin::PresetSearcher::ownerName() const
{
    // Asked each time: the owner's name is its subclass's, which construction has not reached yet.
    auto* o = owner.get();
    return o != nullptr ? o->getName() : juce::String();
}

void InternalPlugin::PresetSearcher::post(std::function<void(InternalPlugin&)> f)
{
    // The weak reference is tested when the message arrives, not when it is sent, so a callback
    // still queued after the owner is gone does nothing.
    juce::MessageManager::callAsync([weak = owner, f = std::move(f)] {
        if (auto* o = weak.get())
            f(*o);
    });
}

//==== Starting =======================================================================================
void InternalPlugin::PresetSearcher::timerCallback()
{
    auto* o = owner.get();
    if (o == nullptr)
        return;
    if (! o->isMasterProcessor() || deepRefreshDone)
    {
        stopTimer();
        return;
    }
    if (isThreadRunning())
        return;

    auto* library = sharedData->getLibrary();
    if (library == nullptr)
        return;
    {
        // The lock covers just the copying; the thread then reads files at its own pace without
        // holding up other users of the library.
        const juce::ScopedLock sl(library->getLock());
        snapshot = library->getPresetsListFor(o->getName()).createCopy();
    }
    mode = deepRefreshMode;
    startThread();
}

void InternalPlugin::PresetSearcher::triggerSearch(const SearchParameters& search, juce::ValueTree resultsTree)
{
    auto* o = owner.get();
    if (o == nullptr || ! o->isMasterProcessor())
        return;

    mode = searchMode;
    // The old job has to end before the fields below are replaced, since it reads them without a
    // lock. A deep refresh cut off here posts nothing and leaves deepRefreshDone false, so the
    // timer starts it again later.
    stopThread(stopTimeoutMs);
    searchRecord = search;
    searchRecord.productName = o->getName();
    results = resultsTree;
    snapshot = o->presets.createCopy();
    // run() reads the mode once, on entry, so it must be set before startThread.
    mode = searchMode;
    startThread();
}

void InternalPlugin::PresetSearcher::startQuickRefresh()
{
    mode = quickRefreshMode;
    startThread();
}

void InternalPlugin::PresetSearcher::run()
{
    switch (mode.load())
    {
        case searchMode: search(); break;
        case quickRefreshMode: quickRefresh(); break;
        case deepRefreshMode: deepRefresh(); break;
        default: break;
    }
}

//==== Matching =======================================================================================
const std::array<juce::Identifier, 7>& InternalPlugin::PresetSearcher::searchKeys()
{
    static const std::array<juce::Identifier, 7> keys { "name",  "group",       "comments", "tags",
                                                        "title", "preset_name", "pack_name" };
    return keys;
}

juce::StringArray InternalPlugin::PresetSearcher::searchTerms(const juce::String& text)
{
    // fromTokens keeps a quoted stretch together but leaves its quotes on, hence the unquoted()
    // pass. The input "warm pad" bass gives two terms, warm pad and bass. Blank terms are dropped
    // last, because an empty pair of quotes turns blank only once unquoted.
    auto terms = juce::StringArray::fromTokens(text, " \t\r\n", "\"");
    for (auto& t : terms)
        t = t.unquoted();
    terms.removeEmptyStrings(true);
    return terms;
}

namespace
{
// The terms lower-cased once as UTF-8; each value is lower-cased once and searched for every term.
struct LowerCaseTerms
{
    explicit LowerCaseTerms(const juce::StringArray& terms)
    {
        for (const auto& t : terms)
            lowered.push_back(t.toLowerCase().toStdString());
    }

    bool foundIn(const juce::var& value) const
    {
        // ASCII text (nearly every name and tag) is folded byte by byte without a copy; anything else is
        // lower-cased by JUCE first.
        const auto text = value.toString();
        const std::string_view view(text.toRawUTF8());
        if (isAscii(view))
        {
            for (const auto& term : lowered)
                if (containsFolded(view, term))
                    return true;
            return false;
        }

        const auto lower = text.toLowerCase();
        const std::string_view lowerView(lower.toRawUTF8());
        for (const auto& term : lowered)
            if (lowerView.find(term) != std::string_view::npos)
                return true;
        return false;
    }

    static bool isAscii(std::string_view text)
    {
        for (const auto c : text)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    }

    static char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

    // term is already lower case.
    static bool containsFolded(std::string_view text, std::string_view term)
    {
        // This also keeps the unsigned subtraction below from wrapping round. The term needs at
        // least one character, as term[0] is read; searchTerms() drops blank ones.
        if (term.size() > text.size())
            return false;
        const auto last = text.size() - term.size();
        // For the text Soft Pad and the term pad, last is 8 - 3 = 5. At i = 5 the P folds to p, j
        // runs up to 3, the term's length, and the match is found.
        for (size_t i = 0; i <= last; ++i)
        {
            if (fold(text[i]) != term[0])
                continue;
            size_t j = 1;
            while (j < term.size() && fold(text[i + j]) == term[j])
                ++j;
            if (j == term.size())
                return true;
        }
        return false;
    }

    bool matches(const juce::ValueTree& entry) const
    {
        // One term found in one property is enough, so searching for warm pad without quotes also
        // finds an entry merely tagged Pad. Properties the entry lacks are skipped.
        for (const auto& key : InternalPlugin::PresetSearcher::searchKeys())
            if (const auto* value = entry.getPropertyPointer(key); value != nullptr && foundIn(*value))
                return true;
        return false;
    }

    std::vector<std::string> lowered;
};
} // namespace

bool InternalPlugin::PresetSearcher::matches(const juce::ValueTree& entry, const juce::StringArray& terms)
{
    return ! terms.isEmpty() && LowerCaseTerms(terms).matches(entry);
}

juce::Array<juce::ValueTree> InternalPlugin::PresetSearcher::findMatches(const juce::ValueTree& presets,
                                                                         const juce::StringArray& terms,
                                                                         const std::function<bool()>& stop)
{
    juce::Array<juce::ValueTree> found;
    if (terms.isEmpty())
        return found;
    const LowerCaseTerms lowered(terms);
    for (const auto& entry : presets)
    {
        // Stopping early returns what was found so far; search() discards such a partial result
        // through its own exit check.
        if (stop && stop())
            break;
        if (lowered.matches(entry))
            found.add(entry);
    }
    return found;
}

void InternalPlugin::PresetSearcher::search()
{
    const auto found = findMatches(snapshot, searchTerms(searchRecord.searchText),
                                   [this] { return threadShouldExit(); });
    if (found.isEmpty() || threadShouldExit())
        return;

    // Entries of the snapshot are this thread's own: the message thread appends them as they are.
    post([found, target = results](InternalPlugin&) mutable {
        // A node can have one parent and these still belong to the snapshot, so copies are
        // appended. target was captured with the job, so a newer search with another results tree
        // does not redirect matches already queued.
        for (const auto& entry : found)
            target.appendChild(entry.createCopy(), nullptr);
    });
}

//==== Quick refresh ==================================================================================
void InternalPlugin::PresetSearcher::quickRefresh()
{
    auto* library = sharedData->getLibrary();
    if (owner.get() == nullptr || threadShouldExit() || library == nullptr)
        return;

    // A plain file in the folder's place would make createDirectory fail.
    if (presetDir().existsAsFile())
        presetDir().deleteFile();
    presetDir().createDirectory();

    addPresetFromDir(PresetFiles::pluginFolder(factoryPresetDir(), ownerName()), false);
    addPresetFromDir(PresetFiles::pluginFolder(presetDir(), ownerName()), true);
    // Names added before an interruption stay in the list, but the tree is not set and the mode
    // does not reach finishedMode.
    if (threadShouldExit())
        return;

    post([name = ownerName(), library](InternalPlugin& o) { o.setPresetsTree(library->getPresetsListFor(name)); });
    mode = finishedMode;
}

void InternalPlugin::PresetSearcher::addPresetFromDir(const juce::File& folder, bool mayRename)
{
    PresetFiles::forEachPresetFile(
        folder,
        [this, mayRename](const juce::File& file) {
            const auto base = file.getFileNameWithoutExtension();
            const auto proper = toProperName(base);
            if (proper.trim().isEmpty())
                return true;

            // Machine-wide content is only read; user files take their proper-cased name, and a
            // proper-cased copy already there wins.
            if (mayRename && base != proper)
            {
                // On a disk that ignores case, a name differing just in case leads back to the
                // same file. The sibling then exists and equals file, so neither branch runs;
                // without that comparison the preset itself would be deleted.
                const auto sibling = file.getSiblingFile(PresetFiles::fileNameFor(proper));
                if (! sibling.exists())
                    file.moveFileTo(sibling);
                else if (sibling != file)
                    file.deleteFile();
            }

            if (auto* o = owner.get())
            {
                const juce::ScopedLock sl(o->presetNamesLock);
                o->presetNames.addIfNotAlreadyThere(proper);
            }
            return true;
        },
        [this] { return threadShouldExit(); });
}

//==== Deep refresh ===================================================================================
void InternalPlugin::PresetSearcher::deepRefresh()
{
    if (deepRefreshDone)
        return;

    juce::Array<juce::ValueTree> filled;
    for (const auto& entry : snapshot)
    {
        if (threadShouldExit())
            return;
        // An id marks an entry as already filled, so its file is not read again. A missing or
        // unreadable file yields no tree and leaves the entry as it is.
        if (! entry.hasProperty(idId))
            if (auto tree = readEntryFile(entry); tree.isValid())
                filled.add(tree);
    }
    // Posted even when nothing was filled, because applyDeepRefresh() also cleans the list and
    // sets the flag that ends the timer.
    post([filled](InternalPlugin& o) { o.presetSearcher->applyDeepRefresh(filled); });
}

juce::ValueTree InternalPlugin::PresetSearcher::readEntryFile(const juce::ValueTree& entry)
{
    const auto name = entry[nameId].toString();
    auto* o = owner.get();
    if (name.isEmpty() || o == nullptr)
        return {};

    const auto file = o->getPresetFile(name);
    const auto xml = juce::XmlDocument(file).getDocumentElement(false);
    if (xml == nullptr)
        return {};
    auto tree = juce::ValueTree::fromXml(*xml);
    // The folder the file lies in decides the pack, replacing any value stored in the file.
    tree.setProperty(packId, file.getParentDirectory().getFileName(), nullptr);
    tree.setProperty("_entry", name, nullptr); // which entry it fills; never copied into it
    return tree;
}

void InternalPlugin::PresetSearcher::applyDeepRefresh(const juce::Array<juce::ValueTree>& filled)
{
    auto* library = sharedData->getLibrary();
    auto* o = owner.get();
    if (library == nullptr || o == nullptr)
        return;

    {
        const juce::ScopedLock sl(library->getLock());
        auto list = library->getPresetsListFor(ownerName());
        for (const auto& tree : filled)
        {
            // Looked up again by name because the library may have changed while the files were
            // being read; an entry that has vanished or gained an id in the meantime is left
            // alone.
            auto entry = list.getChildWithProperty(nameId, tree["_entry"]);
            if (! entry.isValid() || entry.hasProperty(idId))
                continue;
            entry.removeProperty(stateId, nullptr);
            // Values the entry already has win. An entry with name and path whose file holds name,
            // id and tags gains id and tags, plus pack if it had none, stored as text.
            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                const auto key = tree.getPropertyName(i);
                if (key != stateId && key != juce::Identifier("_entry") && ! entry.hasProperty(key))
                    entry.setProperty(key, tree[key].toString(), nullptr);
            }

            // The file's asset description belongs to this entry (the current preset's asset is not
            // touched); the library learns the clip.
            auto asset = entry.getOrCreateChildWithName(assetId, nullptr);
            // The entry keeps its own asset description if that has any property, while the
            // library is given the file's version either way.
            if (const auto fileAsset = tree.getChildWithName(assetId); fileAsset.isValid())
            {
                if (asset.getNumProperties() == 0)
                    asset.copyPropertiesFrom(fileAsset, nullptr);
                library->addOrUpdateAsset(fileAsset);
            }
        }
    }
    // Cleaning comes after filling: an entry with neither id nor path is dropped there, and
    // filling may just have supplied the id that keeps it.
    cleanPresets();
    deepRefreshDone = true;
    mode = deepRefreshMode;
    o->sendChangeMessage();
}

void InternalPlugin::PresetSearcher::cleanPresets()
{
    auto* library = sharedData->getLibrary();
    if (library == nullptr)
        return;

    const auto userPluginFolder = PresetFiles::pluginFolder(presetDir(), ownerName());
    const juce::ScopedLock sl(library->getLock());
    auto list = library->getPresetsListFor(ownerName());
    juce::StringArray seen;

    // Walking backwards keeps the indices still to come valid when a child is removed. It also
    // decides which duplicate survives: with equal entries at 2 and 7, 7 is seen first and kept,
    // and 2 goes.
    for (int i = list.getNumChildren(); --i >= 0;)
    {
        auto entry = list.getChild(i);
        const auto name = toProperName(entry[nameId].toString());
        if (name.isEmpty())
        {
            list.removeChild(i, nullptr);
            continue;
        }
        entry.removeProperty(stateId, nullptr);

        // Entries whose pack is the plug-in itself leave the list whether or not a file was
        // deleted.
        if (entry[packId].toString().equalsIgnoreCase(ownerName()))
        {
            // A stored path only ever deletes a file of this plug-in's own user presets folder.
            const juce::File file(entry[pathId].toString());
            if (juce::File::isAbsolutePath(entry[pathId].toString()) && file.existsAsFile()
                && file.isAChildOf(userPluginFolder))
                file.deleteFile();
            list.removeChild(i, nullptr);
            continue;
        }
        if (! entry.hasProperty(idId) && ! entry.hasProperty(pathId))
        {
            list.removeChild(i, nullptr);
            continue;
        }

        // The name is compared in its proper-cased form, which is not written back. The same name
        // in two packs gives two keys, so both entries stay.
        const auto key = name + entry[packId].toString();
        if (seen.contains(key))
            list.removeChild(i, nullptr);
        else
            seen.add(key);
    }
}
