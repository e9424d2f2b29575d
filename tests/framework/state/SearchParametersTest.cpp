#include "framework/state/SearchParameters.h"

#include <gtest/gtest.h>

namespace
{
SearchParameters everyFieldSet()
{
    SearchParameters p;
    p.searchText = "kick";
    p.productName = "Vantorel";
    p.artist = "Ann";
    p.artistId = 7;
    p.genre = "house";
    p.packName = "Drums";
    p.packId = 12;
    p.bpmLow = 90.0f;
    p.bpmHigh = 128.5f;
    p.type = "loop";
    p.searchOnline = false;
    p.searchLocal = false;
    p.ownedOnly = true;
    p.page = 3;
    p.numPages = 9;
    p.searchType = presetPacks;
    return p;
}

void expectDefaultsButArtistIdAndType(const SearchParameters& p)
{
    EXPECT_TRUE(p.searchText.isEmpty() && p.productName.isEmpty() && p.artist.isEmpty() && p.genre.isEmpty()
                && p.packName.isEmpty());
    EXPECT_EQ(p.packId, -1);
    EXPECT_EQ(p.bpmLow, 0.0f);
    EXPECT_EQ(p.bpmHigh, 0.0f);
    EXPECT_TRUE(p.searchOnline);
    EXPECT_TRUE(p.searchLocal);
    EXPECT_FALSE(p.ownedOnly);
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(p.numPages, 1);
    EXPECT_EQ(p.searchType, clipsAndPacks);
}
} // namespace

TEST(SearchParameters, ResetAndAssignmentLeaveArtistIdAndTypeWhileCopiesTakeEveryField)
{
    auto reset = everyFieldSet();
    reset.reset();
    expectDefaultsButArtistIdAndType(reset);
    EXPECT_EQ(reset.artistId, 7);
    EXPECT_EQ(reset.type, "loop");

    const auto source = everyFieldSet();
    const SearchParameters copy(source);
    EXPECT_EQ(copy.searchText, "kick");
    EXPECT_EQ(copy.artistId, 7);
    EXPECT_EQ(copy.type, "loop");
    EXPECT_EQ(copy.bpmHigh, 128.5f);
    EXPECT_EQ(copy.searchType, presetPacks);

    SearchParameters assigned;
    assigned = source;
    EXPECT_EQ(assigned.artistId, -1);
    EXPECT_TRUE(assigned.type.isEmpty());
    EXPECT_EQ(assigned.searchText, "kick");
    EXPECT_EQ(assigned.packId, 12);
    EXPECT_EQ(assigned.bpmLow, 90.0f);
    EXPECT_FALSE(assigned.searchOnline);
    EXPECT_TRUE(assigned.ownedOnly);
    EXPECT_EQ(assigned.numPages, 9);
    EXPECT_EQ(assigned.searchType, presetPacks);
}
