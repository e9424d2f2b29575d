#pragma once

#include <juce_core/juce_core.h>

// Which online searches a refresh sends. Values 1 and 3 list packs only; values below 2 search clips,
// 2 and 3 presets. Any other value sends nothing.
// A fixed underlying type: a type number from a stored search or an answer may lie outside the four named.
enum SearchType : int
{
    clipsAndPacks = 0,
    clipPacks = 1,
    presetsAndPacks = 2,
    presetPacks = 3
};

// One search of presets, preset packs, clips or clip packs, passed and stored by value. The browser
// keeps its current search in the library client's record and hands copies to the searches.
struct SearchParameters
{
    SearchParameters() = default;
    SearchParameters(const SearchParameters&) = default;

    // Copies every field but artistId and type, which keep this record's values: a client storing each
    // search it sends by assignment keeps the two filters that were set on its own record.
    SearchParameters& operator=(const SearchParameters& other)
    {
        searchText = other.searchText;
        productName = other.productName;
        artist = other.artist;
        genre = other.genre;
        packName = other.packName;
        packId = other.packId;
        bpmLow = other.bpmLow;
        bpmHigh = other.bpmHigh;
        searchOnline = other.searchOnline;
        searchLocal = other.searchLocal;
        ownedOnly = other.ownedOnly;
        page = other.page;
        numPages = other.numPages;
        searchType = other.searchType;
        return *this;
    }

    // Every field but artistId and type back to its default.
    void reset() { *this = SearchParameters(); }

    juce::String searchText;  // empty matches everything
    juce::String productName; // the plug-in the search is for
    juce::String artist;      // sent while artistId is -1
    int artistId = -1;
    juce::String genre;
    juce::String packName; // sent while packId is -1
    int packId = -1;
    float bpmLow = 0.0f; // tempo bounds in beats per minute
    float bpmHigh = 0.0f;
    juce::String type; // clip type
    bool searchOnline = true;
    bool searchLocal = true;
    bool ownedOnly = false;
    int page = 1;     // 1-based page to ask for; after an answer, the page it reported
    int numPages = 1; // pages the last answer reported
    SearchType searchType = clipsAndPacks;
};
