// The remembered search: repeating it by kind, paging through it and listing one pack.
#include "WebApiFixture.h"

class WebApiSearches : public WebApiTest
{
protected:
    juce::StringArray pathsOf(const std::function<void()>& call)
    {
        juce::StringArray paths;
        for (const auto& request : requestsOf(call))
            paths.add(request.path + " page=" + request.field("page"));
        return paths;
    }

    static SearchParameters ofType(SearchType type, int page = 1, int numPages = 1)
    {
        SearchParameters search;
        search.searchType = type;
        search.page = page;
        search.numPages = numPages;
        return search;
    }
};

TEST_F(WebApiSearches, ARefreshSendsTheSearchesItsTypeNamesInOrder)
{
    struct Case
    {
        int type;
        juce::StringArray paths;
    };
    const std::vector<Case> cases {
        { 0, { "audioclip/search_audio/ page=1", "clip/search_packs/ page=1" } },
        { 1, { "clip/search_packs/ page=1" } },
        { 2, { "presets/get_presets/ page=1", "presets/search_packs/ page=1" } },
        { 3, { "presets/search_packs/ page=1" } },
        { 5, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        auto search = ofType(static_cast<SearchType>(c.type));
        search.searchText = "kick";
        EXPECT_EQ(pathsOf([&] { client->refreshSearch(search, false); }), c.paths);
        EXPECT_EQ(client->getLastSearch().searchText, "kick");
        EXPECT_EQ(static_cast<int>(client->getLastSearch().searchType), c.type);
    }

    // Clearing forgets the stored answers first, also for a type that sends nothing.
    client->saveResponse(endpoint("marketing/get_news/"), "{}");
    client->refreshSearch(ofType(static_cast<SearchType>(5)), true);
    EXPECT_EQ(client->getNumResponses(), 0);
}

TEST_F(WebApiSearches, TheRecordsOwnArtistAndTypeReachRefreshedSearches)
{
    client->lastSearch.artistId = 7;
    client->lastSearch.type = "loop";
    const auto requests = requestsOf([&] { client->refreshSearch(ofType(clipPacks), false); });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("artist"), "7");
    EXPECT_EQ(requests[0].field("type"), "loop");
}

TEST_F(WebApiSearches, NextPageAsksForTheFollowingPageWhilePagesRemain)
{
    client->saveResponse(endpoint("marketing/get_news/"), "{}");
    client->lastSearch = ofType(presetPacks, 3, 3);
    EXPECT_TRUE(pathsOf([&] { client->nextPageOfSearchResults(); }).isEmpty());
    EXPECT_EQ(client->getLastSearch().page, 3);

    client->lastSearch = ofType(presetPacks, 1, 3);
    EXPECT_EQ(pathsOf([&] { client->nextPageOfSearchResults(); }), juce::StringArray("presets/search_packs/ page=2"));
    EXPECT_EQ(client->getLastSearch().page, 2);
    EXPECT_EQ(client->getMostRecentResponseOfType(endpoint("marketing/get_news/")).text, "{}"); // not cleared
}

TEST_F(WebApiSearches, ListingAPackStartsItsPagingAgain)
{
    user.setProperty("email", "a@b.c", nullptr);
    client->lastSearch = ofType(clipsAndPacks, 4, 9);
    client->lastSearch.searchText = "kick";
    client->lastSearch.productName = "Vantorel";

    const auto listed = requestsOf([&] { client->viewPresetPackItems(12); });
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, "presets/get_presets/");
    EXPECT_EQ(fieldsOf(listed[0]),
              joined(juce::StringArray({ "pack_id=12", "search=", "page=1", "user_email=a@b.c" })));
    const auto record = client->getLastSearch();
    EXPECT_EQ(record.packId, 12);
    EXPECT_EQ(record.page, 0);
    EXPECT_EQ(record.numPages, 1);
    EXPECT_EQ(record.searchText, "");
    EXPECT_EQ(record.productName, "Vantorel");

    EXPECT_EQ(pathsOf([&] { client->nextPageOfSearchResults(); }),
              juce::StringArray({ "presets/get_presets/ page=1", "presets/search_packs/ page=1" }));

    const auto clips = requestsOf([&] { client->viewPack(5, 1); });
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].path, "audioclip/search_audio/");
    EXPECT_EQ(fieldsOf(clips[0]), joined({ "pack=5", "search=", "searchPlatform=Vantorel", "page=1", "email=a@b.c" }));
    EXPECT_EQ(static_cast<int>(client->getLastSearch().searchType), static_cast<int>(clipsAndPacks));
}
