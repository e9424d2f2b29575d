/*
 * Sorts the stored answers of the online service by address and brings their content into the
 * results. dispatchAnswers deals with purchases and finished downloads on the spot and queues
 * searches and pack details for the parser thread. That thread merges one answer at a time under
 * searchLock, then posts the page numbers and the refresh to the message thread. A search answer
 * can also request the next page, whose answer comes back along the same path.
 */
#include "ui/browser/SearchLayout.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/util/ServiceAddress.h"
#include "online/LibraryManager.h"

namespace
{
// toString(false) leaves out the query, so the path matches whatever was searched for.
bool isAt(const API_Adaptor::Response& answer, const char* path)
{
    return answer.url.toString(false) == ServiceAddress::endpoint(path);
}

bool isSearchAnswer(const API_Adaptor::Response& answer)
{
    for (const auto* path :
         { "audioclip/search_audio/", "clip/search_packs/", "presets/get_presets/", "presets/search_packs/" })
        if (isAt(answer, path))
            return true;
    return false;
}

bool isParsedAnswer(const API_Adaptor::Response& answer)
{
    return isSearchAnswer(answer) || isAt(answer, "presets/get_pack/") || isAt(answer, "clip/get_pack_info/");
}

juce::String fieldOf(const juce::URL& url, const char* key)
{
    // Names and values are parallel arrays. A missing field gives an empty string, so hasField is
    // needed to tell it from a field that is empty.
    const auto i = url.getParameterNames().indexOf(key);
    return i >= 0 ? url.getParameterValues()[i] : juce::String();
}

bool hasField(const juce::URL& url, const char* key) { return url.getParameterNames().contains(key); }

// Finished downloads the plug-in itself loads; archives and pictures stay stored for the library's
// install and the cards.
bool isForThePlugin(const API_Adaptor::Response& answer)
{
    // The path test comes first because juce::File asserts on a relative path.
    return juce::File::isAbsolutePath(answer.text)
           && juce::File(answer.text).hasFileExtension(".fx;.wav;.wave;.aif;.aiff;.flac;.ogg;.mp3");
}

// Unlike findOrCreatePack it adds nothing, so details arriving for a pack that is not listed do
// not create a card.
juce::ValueTree packNamed(juce::ValueTree packs, const juce::String& name)
{
    for (const auto& pack : packs)
        if (pack["name"].toString() == name)
            return pack;
    return {};
}
} // namespace

//==== Answer dispatch (message thread) ==============================================================
void SearchLayout::dispatchAnswers()
{
    if (api->getNumResponses() >= 10)
        api->removeOldResponses();

    const auto name = plugin != nullptr ? plugin->getName() : juce::String();
    const auto answers = api->getResponses();
    for (int i = answers.size(); --i >= 0;)
    {
        const auto& answer = answers.getReference(i);
        if (isParsedAnswer(answer))
        {
            // An answer that names another product stays stored; one that names no product is
            // taken here.
            if (hasField(answer.url, "product_name") && fieldOf(answer.url, "product_name") != name)
                continue;
            parser.addResponseToParse(answer);
            api->removeResponse(answer);
        }
        else if (isAt(answer, "presets/purchase/") || isAt(answer, "clip/purchase/"))
        {
            const int id = answer.tree.getProperty(isAt(answer, "clip/purchase/") ? "clip_id" : "preset_id", -1);
            // Nodes without an id read as -1 in setOwned, so a missing id let through would mark
            // them all as owned.
            if (id >= 1)
                setOwned(results, id);
            api->removeResponse(answer);
            triggerAsyncUpdate();
        }
        else if (answer.url.toString(false).startsWith("file") && isForThePlugin(answer))
        {
            if (plugin != nullptr)
                plugin->API_DownloadFinished(answer);
            api->removeResponse(answer);
            triggerAsyncUpdate();
        }
    }

    if (getSearchParams().searchText.isEmpty())
        triggerAsyncUpdate();
}

// Goes on after a hit, because the same item stands in its own pack and in "All" as separate
// copies that both need the flag. The recursion takes searchLock again at each level, which the
// same thread may do.
void SearchLayout::setOwned(juce::ValueTree tree, int id)
{
    // A running local search lets go of searchLock at its next entry.
    localSearchPending = 1;
    const juce::ScopedLock sl(searchLock);
    for (auto child : tree)
    {
        if (int(child.getProperty("id", -1)) == id)
        {
            child.setProperty("owned", true, nullptr);
            if (api != nullptr)
            {
                if (child.hasProperty("title"))
                    api->getClipInfo(id, false, false);
                else
                    api->getPreset(id, false);
            }
        }
        setOwned(child, id);
    }
}

//==== Parsing (parser thread) =======================================================================
void SearchLayout::parseResponseBackground(API_Adaptor::Response answer)
{
    {
        const juce::ScopedLock sl(searchLock);
        auto tree = answer.tree;
        if (isSearchAnswer(answer))
        {
            // Copied because addOnlineResults writes names into pack records, while the message
            // thread later reads the same answer through the lambda's handle.
            addOnlineResults(tree.createCopy());
        }
        else if (isAt(answer, "presets/get_pack/") && tree.hasProperty("name"))
        {
            auto packs = getOrCreate(results, "packs");
            if (library != nullptr && plugin != nullptr)
                library->updatePackMeta(plugin->getName(), tree);
            if (auto pack = packNamed(packs, tree["name"].toString()); pack.isValid())
                pack.copyPropertiesFrom(tree, nullptr);
        }
        else if (isAt(answer, "clip/get_pack_info/") && tree.hasProperty("pack_name"))
        {
            auto copy = tree.createCopy();
            copy.setProperty("name", copy["pack_name"], nullptr);
            auto packs = getOrCreate(results, "packs");
            if (library != nullptr)
                library->updateAudioPackMeta(copy);
            if (auto pack = packNamed(packs, copy["name"].toString()); pack.isValid())
                pack.copyPropertiesFrom(copy, nullptr);
        }
    }

    // Runs later on the message thread, when the layout may already be gone, hence the null test.
    juce::MessageManager::callAsync([weak = self, answer] {
        if (weak == nullptr)
            return;
        if (const auto pagination = answer.tree.getChildWithName("pagination"); pagination.isValid())
            if (weak->api != nullptr)
            {
                const juce::ScopedLock sl(weak->api->searchLock);
                weak->api->lastSearch.page = pagination.getProperty("page", 1);
                weak->api->lastSearch.numPages = pagination.getProperty("pages", 1);
            }
        weak->refreshUI();
    });
}

void SearchLayout::addOnlineResults(juce::ValueTree answer)
{
    if (! answer.isValid() || answer.getNumChildren() == 0)
        return;

    const juce::ScopedLock sl(searchLock);
    if (const auto presets = answer.getChildWithName("presets"); presets.isValid())
    {
        for (const auto& child : presets)
        {
            auto pack = child["pack"].toString();
            // Overwrites, so online data replaces what a local search has listed.
            addPresetResultToPack(pack.isEmpty() ? juce::String("User") : pack, child, true);
        }
    }
    else if (const auto clips = answer.getChildWithName("clips"); clips.isValid())
    {
        parseAudioClipsTree(clips);
    }
    else if (const auto packs = answer.getChildWithName("packs"); packs.isValid())
    {
        for (auto record : packs)
        {
            if (record.hasProperty("pack_name") && ! record.hasProperty("name"))
                record.setProperty("name", record["pack_name"], nullptr);
            addPackResult(record);
        }
    }

    const auto pagination = answer.getChildWithName("pagination");
    if (! pagination.isValid() || api == nullptr)
        return;
    bool askNext = false;
    {
        const juce::ScopedLock searchRecord(api->searchLock);
        api->lastSearch.page = pagination.getProperty("page", 0);
        api->lastSearch.numPages = pagination.getProperty("pages", 0);
        // Page 1 of 5 asks for page 2, and that one for page 3, where it stops; page 2 of 2 asks
        // for nothing.
        askNext = api->lastSearch.page < 3 && api->lastSearch.page < api->lastSearch.numPages;
    }
    // An online search fetches at most three pages by itself; the columns ask for the rest.
    if (askNext)
        api->nextPageOfSearchResults();
}

//==== The parser thread =============================================================================
SearchLayout::OnlineResultsParser::~OnlineResultsParser()
{
    // The wait has no time limit: run uses the queue, its lock and the layout, so they must
    // outlive it.
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

void SearchLayout::OnlineResultsParser::addResponseToParse(API_Adaptor::Response answer)
{
    const juce::ScopedLock sl(queueLock);
    queue.add(answer);
    if (threadShouldExit() && isThreadRunning())
        return;
    // The flag changes under queueLock. Either the live thread has yet to look at the queue and
    // will find this answer, or it has cleared the flag and a new start is due. It does not take
    // the lock again after clearing the flag, so waiting for it with the lock held cannot
    // deadlock.
    if (! running)
    {
        // A thread that found the queue empty has only to return: waiting for it is short.
        waitForThreadToExit(-1);
        running = true;
        startThread();
    }
}

void SearchLayout::OnlineResultsParser::run()
{
    while (! threadShouldExit())
    {
        API_Adaptor::Response answer;
        {
            const juce::ScopedLock sl(queueLock);
            if (queue.isEmpty())
            {
                running = false;
                return;
            }
            // The lock is released before parsing, so the message thread can queue more answers
            // during a long merge.
            answer = queue.removeAndReturn(0);
        }
        layout.parseResponseBackground(answer);
    }
    // Reached on an exit request, perhaps with answers still queued.
    const juce::ScopedLock sl(queueLock);
    running = false;
}
