/*
 * Turns a SearchParameters record into queued requests for presets, preset packs, clips and clip
 * packs. refreshSearch chooses the searches by the record's searchType, and
 * nextPageOfSearchResults raises the page in lastSearch and goes through refreshSearch again. The
 * two view methods overwrite only some fields of lastSearch, so the rest carry over from the
 * search before. lastSearch is shared and touched only under searchLock, which is held just long
 * enough to copy or edit the record and is released before a request is queued.
 */
#include "online/API_Adaptor.h"

#include "online/RequestFields.h"

#include <optional>

// The store searches. Each remembers its record in lastSearch, so that the browser can repeat it, switch
// result kinds and page through the answers; the requests are built from the argument, not the record.

using namespace RequestFields;

namespace
{
// Asks only that the address is not empty; isRealEmail is not consulted here.
juce::URL withEmailIfAny(const juce::URL& url, const juce::String& field)
{
    const auto address = email();
    return withFieldIf(url, address.isNotEmpty(), field, address);
}

// The clip searches' shared filters, after their tempo bounds.
juce::URL withClipFilters(juce::URL url, const SearchParameters& search)
{
    // Id and name share the field "artist", and the id wins: artistId 7 with a name filled in
    // sends artist=7. The name is used only when the id is -1.
    if (search.artistId != -1)
        url = url.withParameter("artist", juce::String(search.artistId));
    else
        url = withFieldIf(url, search.artist.isNotEmpty(), "artist", search.artist);
    url = withFieldIf(url, search.type.isNotEmpty(), "type", search.type);
    url = withFieldIf(url, search.genre.isNotEmpty(), "genre", search.genre);
    return withEmailIfAny(url, "email");
}
} // namespace

// Returns a copy made under the lock, so the caller can read it at leisure while other threads
// start new searches.
SearchParameters API_Adaptor::getLastSearch() const
{
    const juce::ScopedLock sl(searchLock);
    return lastSearch;
}

void API_Adaptor::searchForPresets(const SearchParameters& search)
{
    {
        const juce::ScopedLock sl(searchLock);
        lastSearch = search;
    }
    auto url = endpoint("presets/get_presets/")
                   .withParameter("product_name", search.productName)
                   .withParameter("user_email", email())
                   .withParameter("page", juce::String(search.page));
    // Optional filters are sent only when set: a packId of -1 stands for no pack, and owned_only
    // is left out entirely rather than sent as 0.
    url = withFieldIf(url, search.packId != -1, "pack_id", juce::String(search.packId));
    url = withFieldIf(url, search.searchText.isNotEmpty(), "search", search.searchText);
    url = withFieldIf(url, search.ownedOnly, "owned_only", "1");
    addRequest(url, RequestType::apiCall, {});
}

void API_Adaptor::searchPresetPacks(const SearchParameters& search)
{
    {
        const juce::ScopedLock sl(searchLock);
        lastSearch = search;
    }
    const auto url = endpoint("presets/search_packs/")
                         .withParameter("search", search.searchText)
                         .withParameter("product_name", search.productName)
                         .withParameter("page", juce::String(search.page));
    addRequest(withEmailIfAny(url, "email"), RequestType::apiCall, {});
}

void API_Adaptor::searchPacks(const SearchParameters& search)
{
    {
        const juce::ScopedLock sl(searchLock);
        lastSearch = search;
    }
    auto url = endpoint("clip/search_packs/")
                   .withParameter("search", search.searchText)
                   .withParameter("searchPlatform", search.productName);
    // The page is sent only once the record has a page count; with numPages 0 the request names no
    // page.
    url = withFieldIf(url, search.numPages >= 1, "page", juce::String(search.page));
    // Here 0 means no tempo bound, and any other value is sent. searchAudio applies different
    // thresholds to the same two fields.
    url = withFieldIf(url, search.bpmLow != 0.0f, "bpm_low", juce::String(search.bpmLow));
    url = withFieldIf(url, search.bpmHigh != 0.0f, "bpm_high", juce::String(search.bpmHigh));
    addRequest(withClipFilters(url, search), RequestType::apiCall, {});
}

void API_Adaptor::searchAudio(const SearchParameters& search)
{
    {
        const juce::ScopedLock sl(searchLock);
        lastSearch = search;
    }
    auto url = endpoint("audioclip/search_audio/").withParameter("search", search.searchText);
    // The pack's id takes precedence; its name is sent only when there is no id.
    if (search.packId != -1)
        url = url.withParameter("pack_id", juce::String(search.packId));
    else
        url = withFieldIf(url, search.packName.isNotEmpty(), "pack_name", search.packName);
    url = withFieldIf(url, search.numPages >= 1, "page", juce::String(search.page));
    // Low bounds under 80 and high bounds under 85 are dropped. A search from 70 to 90 therefore
    // sends only bpm_high here, while searchPacks sends both bounds for the same record.
    url = withFieldIf(url, search.bpmLow >= 80.0f, "bpm_low", juce::String(search.bpmLow));
    url = withFieldIf(url, search.bpmHigh >= 85.0f, "bpm_high", juce::String(search.bpmHigh));
    addRequest(withClipFilters(url, search), RequestType::apiCall, {});
}

void API_Adaptor::viewPresetPackItems(int packId)
{
    {
        // Makes the record describe this pack, so that a later refreshSearch with it runs the
        // preset searches. The product name and the other filters stay as they were.
        const juce::ScopedLock sl(searchLock);
        lastSearch.packId = packId;
        lastSearch.page = 0;
        lastSearch.numPages = 1;
        lastSearch.searchType = presetsAndPacks;
        lastSearch.searchText.clear();
    }
    const auto url = endpoint("presets/get_presets/")
                         .withParameter("pack_id", juce::String(packId))
                         .withParameter("search", {})
                         .withParameter("page", "1");
    addRequest(withEmailIfAny(url, "user_email"), RequestType::apiCall, {});
}

void API_Adaptor::viewPack(int packId, int page)
{
    // Declared outside the locked block because the request is built after the lock is released;
    // the name is copied while no other thread can replace the record.
    juce::String platform;
    {
        const juce::ScopedLock sl(searchLock);
        lastSearch.packId = packId;
        lastSearch.page = 0;
        lastSearch.numPages = 1;
        lastSearch.searchType = clipsAndPacks;
        lastSearch.searchText.clear();
        // A plug-in has no application of its own to name: the product searched for stands in.
        platform = lastSearch.productName;
    }
    const auto url = endpoint("audioclip/search_audio/")
                         .withParameter("pack", juce::String(packId))
                         .withParameter("search", {})
                         .withParameter("searchPlatform", platform)
                         .withParameter("page", juce::String(page));
    addRequest(withEmailIfAny(url, "email"), RequestType::apiCall, {});
}

void API_Adaptor::refreshSearch(const SearchParameters& search, bool clear)
{
    // Comes before any new request is queued. Paging passes false and so skips it.
    if (clear)
        reset();

    // Copies, not assignments: an assignment would drop lastSearch's artistId and type.
    const auto record = [&] {
        const juce::ScopedLock sl(searchLock);
        lastSearch = search;
        return SearchParameters(lastSearch);
    }();

    // The combined kinds run two searches, and each stores the same record again, so their order
    // does not affect lastSearch. An unlisted kind sends nothing, though the record has already
    // been stored.
    switch (record.searchType)
    {
        case clipsAndPacks:
            searchAudio(SearchParameters(record));
            searchPacks(SearchParameters(record));
            break;
        case clipPacks: searchPacks(SearchParameters(record)); break;
        case presetsAndPacks:
            searchForPresets(SearchParameters(record));
            searchPresetPacks(SearchParameters(record));
            break;
        case presetPacks: searchPresetPacks(SearchParameters(record)); break;
        default: break;
    }
}

void API_Adaptor::nextPageOfSearchResults()
{
    // Filled inside the locked block and used after it; refreshSearch takes searchLock itself.
    std::optional<SearchParameters> next;
    {
        const juce::ScopedLock sl(searchLock);
        // On page 1 of 3 this goes on to request page 2; on page 3 it returns without a request.
        // The test, the increment and the copy share one lock, so two threads cannot both pass the
        // test on the same page.
        if (lastSearch.page >= lastSearch.numPages)
            return;
        ++lastSearch.page;
        next.emplace(lastSearch);
    }
    refreshSearch(*next, false);
}
