// The store table: cell texts, columns, sorting, buying, paging, drags and changes from other threads.
#include "StoreFixture.h"

#include "support/ReviewImages.h"
#include "ui/store/CellComponent.h"
#include "ui/store/ValueTreeTable.h"

#include <atomic>
#include <thread>

namespace
{
// The children must not have a parent yet, since a ValueTree node can sit in one tree only. An
// empty search type leaves the "searchtype" property unset rather than setting it to an empty
// text.
juce::ValueTree listOf(std::initializer_list<juce::ValueTree> children, const juce::String& searchType = {})
{
    juce::ValueTree items("items");
    if (searchType.isNotEmpty())
        items.setProperty("searchtype", searchType, nullptr);
    for (const auto& c : children)
        items.appendChild(c, nullptr);
    return items;
}

// Reads the titles in the tree's own child order, so the sorting tests see whether the items
// themselves were moved and not just the rows on screen.
juce::StringArray titlesOf(const juce::ValueTree& items)
{
    juce::StringArray titles;
    for (const auto& c : items)
        titles.add(c["title"].toString());
    return titles;
}
} // namespace

class StoreTable : public StoreTest
{
protected:
    // Shows the table in a window-less parent of the given size.
    ValueTreeTable& show(juce::ValueTree items, int w = 400, int h = 200)
    {
        // A second call destroys the previous table, so a reference returned by an earlier show()
        // must not be used after it. The pump below lets work the table posted to the message
        // thread finish before a test looks at it.
        table = std::make_unique<ValueTreeTable>(items);
        table->setSize(w, h);
        pump(20);
        return *table;
    }

    // Takes the row first, while getCellComponent() wants the column id first. The result is null
    // when the cell has no component, for example when it is scrolled out of view, or when the
    // component is of another type.
    CellComponent* cell(int row, int columnId)
    {
        return dynamic_cast<CellComponent*>(table->getTable().getCellComponent(columnId, row));
    }

    // As a member of the derived fixture, the table is destroyed before ~StoreTest() pumps
    // messages and resets the library's client.
    std::unique_ptr<ValueTreeTable> table;
};

TEST_F(StoreTable, CellTextsFollowTheColumnsKind)
{
    struct Case
    {
        const char* column;
        juce::ValueTree node;
        const char* expected;
    };
    // The cases fix these rules: a missing or zero price reads as owned, and the owned flag beats
    // a price; a whole price has no decimals; 75 seconds is 1 minute 15, and hours appear from
    // 3600 seconds on; a tempo is cut, not rounded, so 120.7 gives 120; "user_name" wins over
    // "producer"; "pack_subdir" wins over "pack"; the first letter is raised; an absent value
    // shows a dash.
    const Case cases[] = {
        { "price", item({ { "price", 4.5 } }), "$4.50" },
        { "price", item({ { "price", 5 } }), "$5" },
        { "price", item({ { "price", 0 } }), "Owned" },
        { "price", item({}), "Owned" },
        { "price", item({ { "price", 5 }, { "owned", true } }), "Owned" },
        { "length", item({ { "length", 59 } }), "00:59" },
        { "length", item({ { "length", 75 } }), "01:15" },
        { "length", item({ { "length", 3600 } }), "1:00:00" },
        { "bpm", item({ { "bpm", 120.7 } }), "120" },
        { "user", item({ { "user_name", "ann" }, { "producer", "Bo" } }), "Ann" },
        { "user", item({ { "artist", "cy" } }), "Cy" },
        { "artist", item({ { "producer_name", "dee" } }), "Dee" },
        { "name", item({ { "title", "kick loop" } }), "Kick loop" },
        { "preset", item({ { "presetName", "warm pad" } }), "Warm pad" },
        { "pack", item({ { "pack", "x" }, { "pack_subdir", "drums" } }), "Drums" },
        { "group", item({ { "group_name", "fx" } }), "Fx" },
        { "genre", item({}), "-" },
    };
    for (const auto& c : cases)
    {
        // No table is needed here because the text is worked out from the node and the column name
        // alone.
        CellComponent cellComponent(nullptr, c.node, c.column);
        EXPECT_EQ(cellComponent.getCellTextValue(), c.expected) << c.column << " of " << c.node.toXmlString();
    }
}

TEST_F(StoreTable, ColumnsComeFromTheFirstChildAndTheirTitlesStopAtTheUnderscore)
{
    // With no child there is nothing to take columns from, so the header starts empty. Appending
    // the first item through the live tree then creates ids 1 and 2 in property order.
    auto& t = show(listOf({}));
    EXPECT_EQ(t.getTable().getHeader().getNumColumns(false), 0);
    t.getItems().appendChild(item({ { "title", "A" }, { "pack_subdir", "drums" } }), nullptr);
    auto& header = t.getTable().getHeader();
    ASSERT_EQ(header.getNumColumns(false), 2);
    EXPECT_TRUE(header.getColumnName(2) == "pack");
    EXPECT_EQ(t.getNumRows(), 1);

    // No item has a "secret" property, so hiding it must leave the table able to take new columns.
    // In the new list "user_name" is third and gets id 3.
    t.makeColumnInvisible("secret");
    t.setColumnNames({ "title", "price", "user_name" });
    EXPECT_EQ(header.getColumnName(3), "user");
}

TEST_F(StoreTable, EverySortIsAscendingByTheColumnTitle)
{
    // The two pack properties are chosen to give different orders: "pack" sorts to c, b, a, while
    // "pack_subdir" would sort to b, a, c. The result therefore tells which property was the key.
    auto items = listOf({ item({ { "title", "b" }, { "pack", "2" }, { "pack_subdir", "x" } }),
                          item({ { "title", "c" }, { "pack", "1" }, { "pack_subdir", "z" } }),
                          item({ { "title", "a" }, { "pack", "3" }, { "pack_subdir", "y" } }) });
    auto& t = show(items);
    auto& header = t.getTable().getHeader();
    pump(50);
    EXPECT_EQ(titlesOf(items), juce::StringArray({ "a", "b", "c" })) << "sorted by the first column at start";

    header.setSortColumnId(3, true); // "pack_subdir", titled "pack"
    pump(50);
    EXPECT_EQ(titlesOf(items), juce::StringArray({ "c", "b", "a" })) << "by the property \"pack\"";

    header.setSortColumnId(1, true);
    pump(50);
    // Passing false asks for a descending sort, yet the rows are expected to stay ascending.
    header.setSortColumnId(1, false); // the second click on the same header
    pump(50);
    EXPECT_EQ(titlesOf(items), juce::StringArray({ "a", "b", "c" }));
}

TEST_F(StoreTable, TheBuyButtonSellsWholePricesAndMarksAPresetOwnedOnlyWhenBought)
{
    signIn(7);
    // The price 0.99 is not a whole number and disables its button, while 5 enables it. Both nodes
    // are kept as handles to shared data, so a change made by the cell can be read back through
    // them.
    auto cheap = item({ { "title", "cheap" }, { "price", 0.99 }, { "id", 3 } });
    auto pad = item({ { "title", "pad" }, { "price", 5 }, { "id", 4 } });
    auto& t = show(listOf({ cheap, pad }, "presets"));
    t.setColumnNames({ "title", "price" });
    // Cells for the new columns exist only after the content is refreshed, and cell(0, 2) would
    // otherwise have nothing to return.
    t.getTable().updateContent();
    pump(20);

    ASSERT_NE(cell(0, 2), nullptr);
    // Rows were sorted by title: "cheap" then "pad".
    EXPECT_FALSE(cell(0, 2)->getBuyButton().isEnabled());
    ASSERT_TRUE(cell(1, 2)->getBuyButton().isEnabled());

    // The reply has to be queued before the click, because the outcome is checked right after
    // buttonClicked() returns, with no pumping in between. A reply with an error message must
    // leave the preset unowned.
    service.setNextReply("presets/purchase/", LoopbackWebService::Reply::json(R"({"error_message":"No funds"})"));
    cell(1, 2)->buttonClicked(&cell(1, 2)->getBuyButton());
    EXPECT_FALSE(pad.hasProperty("owned"));
    EXPECT_TRUE(messageWindows.getMessages().contains("No funds"));

    service.setNextReply("presets/purchase/", LoopbackWebService::Reply::json(R"({"balance":15})"));
    cell(1, 2)->buttonClicked(&cell(1, 2)->getBuyButton());
    EXPECT_TRUE((bool) pad["owned"]);
    // The refused attempt reached the service too, so two purchases are counted.
    EXPECT_EQ(service.count("presets/purchase/"), 2);
    EXPECT_EQ(service.getRequests("presets/purchase/").back().field("preset_id"), "4");
    pump(20);
    EXPECT_FALSE(cell(1, 2)->getBuyButton().isEnabled());
}

TEST_F(StoreTable, AtTheBottomAWheelMoveAsksForTheNextPageWhileTheLibraryClientIsIdle)
{
    juce::ValueTree items("items");
    // Sixty rows in a table 120 pixels high make sure there is something to scroll; without that,
    // top and bottom would be the same position.
    for (int i = 0; i < 60; ++i)
        items.appendChild(item({ { "title", "row " + juce::String(i) } }), nullptr);
    auto& t = show(items, 300, 120);
    auto& client = library().api;
    SearchParameters search;
    search.searchType = presetPacks;
    search.page = 1;
    search.numPages = 3;
    client.lastSearch = search;

    const auto wheel = [&] {
        t.getTable().setVerticalPosition(1.0);
        t.mouseWheelMove(eventOn(t, { 10, 60 }), {});
    };

    // The held reply keeps the worker thread running, which makes the client busy for as long as
    // the first wheel move is tested.
    service.setReply("hold/", LoopbackWebService::Reply::held(3000));
    client.addRequest(service.endpoint("hold/"), API_Adaptor::RequestType::apiCall, {});
    ASSERT_TRUE(pumpMessagesUntil([&] { return client.isThreadRunning(); }));
    wheel();
    EXPECT_EQ(client.getLastSearch().page, 1) << "nothing is asked while the worker runs";
    service.releaseHeld();

    // sentBy() waits until the client is idle, so a count of 0 shows that the earlier wheel move
    // was dropped and not merely queued for later.
    EXPECT_EQ(sentBy(client, "presets/search_packs/"), 0);
    t.getTable().setVerticalPosition(0.5);
    t.mouseWheelMove(eventOn(t, { 10, 60 }), {});
    EXPECT_EQ(client.getLastSearch().page, 1) << "only at the bottom";

    wheel();
    EXPECT_EQ(sentBy(client, "presets/search_packs/"), 1);
    EXPECT_EQ(service.getRequests("presets/search_packs/")[0].field("page"), "2");
    EXPECT_NEAR(t.getTable().getVerticalPosition(), ValueTreeTable::pagingPosition, 0.01);
}

TEST_F(StoreTable, OnlyALocalFileIsDraggedOutAndOnlyAWebAddressIsDraggedInside)
{
    const auto file = folders.getRoot().getChildFile("loop.wav");
    file.create();
    auto web = item({ { "title", "a" }, { "path", "https://cdn.example.com/a.wav" } });
    auto local = item({ { "title", "b" }, { "path", file.getFullPathName() } });
    auto& t = show(listOf({ web, local }));
    auto& list = t.getTable();
    pump(50);

    // The events go straight to the table's handlers, and only the component they belong to
    // differs between header and list. The 25 pixel move from x 5 to x 30 stands for a real drag
    // and not a click.
    const auto dragFrom = [&](juce::Component& origin) {
        t.mouseDown(eventOn(origin, { 5, 5 }));
        t.mouseDrag(eventOn(origin, { 30, 5 }, {}, 1, { 5, 5 }));
    };

    list.selectRow(0);
    EXPECT_EQ(t.getDragSourceDescription(list.getSelectedRows()).toString(), "https://cdn.example.com/a.wav");
    dragFrom(list);
    EXPECT_TRUE(drags.isEmpty());

    list.selectRow(1);
    EXPECT_TRUE(t.getDragSourceDescription(list.getSelectedRows()).isVoid());
    dragFrom(list.getHeader());
    EXPECT_TRUE(drags.isEmpty()) << "a drag beginning in the header";
    dragFrom(list);
    // Comparing the whole list also proves that the two earlier attempts recorded nothing and that
    // this drag started once.
    EXPECT_EQ(drags, juce::StringArray(file.getFullPathName()));
}

TEST_F(StoreTable, AThreadFillingTheItemsUnderTheLibraryLockNeverWaitsForTheMessageThread)
{
    juce::ValueTree items("items");
    auto& t = show(items, 300, 200);
    std::atomic<bool> holding { false };
    // The appends notify the table on this thread while it holds the library lock. If the table's
    // handler waited for the message thread, which is itself waiting for that lock below, neither
    // could go on and the test would hang.
    std::thread filler([this, &items, &holding] {
        const juce::ScopedLock sl(library().getLock());
        holding = true;
        for (int i = 0; i < 1000; ++i)
            items.appendChild(item({ { "title", "t" + juce::String(i) }, { "bpm", i } }), nullptr);
    });
    // The flag is set after the lock is taken, so leaving this loop means the filler got it first.
    // Otherwise the message thread could pass through the lock before the contest began.
    while (! holding)
        std::this_thread::yield();
    // The message thread now waits for the lock, as a samples menu would, while the thread holds it.
    {
        const juce::ScopedLock waits(library().getLock());
    }
    filler.join();
    // The rows, columns and list height are brought up to date on the message thread, so messages
    // must be pumped before they are checked.
    pump(100);
    EXPECT_EQ(t.getNumRows(), 1000);
    EXPECT_EQ(t.getTable().getHeader().getNumColumns(false), 2);
    EXPECT_EQ(t.getTable().getViewport()->getViewedComponent()->getHeight(), 1000 * t.getTable().getRowHeight());
}

TEST_F(StoreTable, ReviewImages)
{
    auto clips = listOf({ item({ { "title", "Kick Loop" },
                                 { "artist", "Ann" },
                                 { "bpm", 120 },
                                 { "length", 75 },
                                 { "price", 4.5 },
                                 { "preview_link", "https://cdn.example.com/k.wav" } }),
                          item({ { "title", "Snare" },
                                 { "artist", "Bo" },
                                 { "bpm", 95 },
                                 { "length", 12 },
                                 { "price", 0 },
                                 { "path", "" } }) },
                        "clips");
    auto& t = show(clips, 520, 120);
    t.setColumnNames({ "title", "artist", "bpm", "length", "price" });
    t.getTable().updateContent();
    pump(20);
    ReviewImages::write(render(t), "store-table-clips");

    auto presets = listOf({ item({ { "preset_name", "Warm Pad" }, { "user_name", "ann" }, { "price", 5 } }),
                            item({ { "preset_name", "Bass Hit" }, { "producer", "Cy" }, { "owned", true } }) },
                          "presets");
    // This replaces the table behind t, which is why the clips picture is written first and t is
    // not used again. Only the presets picture is checked to exist as a file.
    auto& p = show(presets, 400, 100);
    pump(20);
    EXPECT_TRUE(ReviewImages::write(render(p), "store-table-presets").existsAsFile());
}
