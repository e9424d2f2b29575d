// The search panel: what typing and the two buttons send, the local search, the answers of the service
// and the panel's layout and overlays.
#include "BrowserFixture.h"
#include "framework/util/Folders.h"
#include "support/UnreachableService.h"
#include "sampler/player/SamplePlayer.h"

#include <atomic>

namespace
{
// A tree node can have one parent at a time, so each entry passed in must be a fresh one.
juce::ValueTree presetList(std::initializer_list<juce::ValueTree> entries)
{
    juce::ValueTree list("presets");
    for (const auto& entry : entries)
        list.appendChild(entry, nullptr);
    return list;
}

// Pack names are compared without case. A missing packs node or an unknown pack gives an empty
// list, so a test comparing with a name fails cleanly and does not crash.
juce::StringArray namesIn(const juce::ValueTree& results, const juce::String& pack)
{
    // The merges proper-case pack names.
    juce::StringArray names;
    for (const auto& node : results.getChildWithName("packs"))
        if (node["name"].toString().equalsIgnoreCase(pack))
            for (const auto& item : node.getChildWithName("presets"))
                names.add(item["name"].toString());
    return names;
}

juce::StringArray packNames(const juce::ValueTree& results)
{
    juce::StringArray names;
    for (const auto& pack : results.getChildWithName("packs"))
        names.add(pack["name"].toString());
    return names;
}
} // namespace

class SearchPanel : public BrowserTest
{
protected:
    // Sending the notification makes the box tell its listeners, as an edit by the user would.
    // Setting the text silently would start no search.
    void type(const juce::String& text) { layout->getSearchBox().setText(text, juce::sendNotification); }

    // The result is false if the search does not end in time, so callers assert it before they
    // read the results.
    bool localSearchDone()
    {
        return pumpMessagesUntil([this] { return ! layout->isLocalSearchRunning(); });
    }

    std::vector<LoopbackWebService::Request> requests(const juce::String& path)
    {
        sent(path);
        return service.getRequests(path);
    }
};

TEST_F(SearchPanel, TypingSendsTheSearchOfThePanelsKindAndThePlaceholderOnlyClears)
{
    openLayout();
    // Opening the layout sends a search of its own. It is let through and cleared from the log, so
    // the counts below start from zero.
    sent("presets/get_presets/");
    service.clearLog();

    for (const auto* placeholder : { "search", "SEARCH" })
    {
        type(placeholder);
        EXPECT_EQ(sent("presets/get_presets/"), 0) << placeholder;
    }

    auto record = api().getLastSearch();
    // The last search is given a page and a pack on purpose. A new text must put them back to page
    // 1, pack -1 and no name, or the search would stay inside the old pack at page 4.
    record.page = 4;
    record.packId = 7;
    record.packName = "P";
    {
        // The lock guards the client's last search, which is replaced here behind the panel's
        // back.
        const juce::ScopedLock sl(api().searchLock);
        api().lastSearch = record;
    }
    type("kick");
    const auto search = api().getLastSearch();
    EXPECT_EQ(search.searchText, "kick");
    EXPECT_EQ(search.page, 1);
    EXPECT_EQ(search.packId, -1);
    EXPECT_EQ(search.packName, "");
    const auto presets = requests("presets/get_presets/");
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].field("search"), "kick");
    EXPECT_EQ(presets[0].field("product_name"), plugin.getName());
    EXPECT_EQ(service.count("presets/search_packs/"), 1);

    // The placeholder after a text clears the search, and that is a new search.
    service.clearLog();
    // The same word sent nothing at the start because the search text was already empty. Here it
    // replaces "kick", so the text does change and one request goes out.
    type("search");
    EXPECT_EQ(api().getLastSearch().searchText, "");
    EXPECT_EQ(sent("presets/get_presets/"), 1);

    layout.reset();
    SamplePlayer sampler;
    // The log is cleared before the sampler's layout opens, so its opening search is counted along
    // with the typed one. That is why the checks ask for at least one request.
    service.clearLog();
    openLayout(&sampler);
    type("kick");
    EXPECT_GE(sent("audioclip/search_audio/"), 1);
    EXPECT_GE(service.count("clip/search_packs/"), 1);
    EXPECT_EQ(service.count("presets/get_presets/"), 0);
}

TEST_F(SearchPanel, TheButtonsChooseWhereASearchLooks)
{
    plugin.setPresetsTree(presetList({ item({ { "name", "Kick 1" }, { "pack", "P" } }) }));
    auto& panel = openLayout();
    ASSERT_TRUE(localSearchDone());
    sent("presets/get_presets/");
    service.clearLog();

    // The button starts switched on, so this first click turns the online search off. The click is
    // delivered later, hence the pump.
    panel.getOnlineButton().triggerClick();
    pump(50);
    type("kick");
    EXPECT_EQ(sent("presets/get_presets/"), 0) << "online off sends nothing";
    ASSERT_TRUE(localSearchDone());
    // The local search does not depend on the online button and still finds the preset.
    EXPECT_EQ(namesIn(panel.getResults(), "P"), juce::StringArray { "Kick 1" });

    panel.getLocalButton().triggerClick();
    pump(50);
    ASSERT_TRUE(localSearchDone());
    // With both sources off there is nothing to fill the list, and the earlier results must be
    // gone too.
    EXPECT_EQ(panel.getResults().getNumChildren(), 0) << "local off runs no local search";
    EXPECT_FALSE(panel.getSearchParams().searchLocal);

    // Off and on again: two refreshes, the second finds the preset again.
    panel.getOnlineButton().triggerClick();
    pump(50);
    EXPECT_EQ(sent("presets/get_presets/"), 1);
    panel.getLocalButton().triggerClick();
    pump(50);
    // Switching the local search on refreshes the online one as well, so the count goes from 1 to
    // 2.
    EXPECT_EQ(sent("presets/get_presets/"), 2);
    ASSERT_TRUE(localSearchDone());
    EXPECT_EQ(namesIn(panel.getResults(), "P"), juce::StringArray { "Kick 1" });
}

TEST_F(SearchPanel, TheLocalSearchListsMatchesAndPacksFromTheDownloadFolders)
{
    const auto media = mediaDirectory();
    // The first two files lie at different depths of the media folder and the third lies outside
    // it. Those are the cases from which a pack name is derived below.
    const auto inPublisher = media.getChildFile("a/file.wav");
    const auto inPack = media.getChildFile("a/b/file2.wav");
    const auto elsewhere = downloadDirectory().getChildFile("Loose/thing.fx");
    for (const auto& f : { inPublisher, inPack, elsewhere })
    {
        f.getParentDirectory().createDirectory();
        // The files need to exist, since an entry whose path leads nowhere is left out. That is
        // the fate of "x/gone.fx", which is never created.
        f.replaceWithText("x");
    }
    // Local entries carry distinct ids: the merges take items without one for the same item.
    plugin.setPresetsTree(presetList({
        item({ { "id", 1 }, { "name", "Kick 1" }, { "pack", "P" } }),
        item({ { "id", 2 }, { "name", "Snare" }, { "tags", "kick-ish" } }),
        item({ { "id", 3 },
               { "name", "Gone kick" },
               { "path", downloadDirectory().getChildFile("x/gone.fx").getFullPathName() } }),
        item({ { "id", 4 }, { "name", "Kick A" }, { "path", inPublisher.getFullPathName() } }),
        item({ { "id", 5 }, { "name", "Kick B" }, { "path", inPack.getFullPathName() } }),
        item({ { "id", 6 }, { "name", "Kick C" }, { "pack", "Q" }, { "path", elsewhere.getFullPathName() } }),
        item({ { "id", 7 }, { "name", "Pad" }, { "pack", "P" } }),
    }));

    auto& panel = openLayout();
    ASSERT_TRUE(localSearchDone());
    auto& results = panel.getResults();
    // Seven entries are listed and one has a missing file, which leaves six.
    EXPECT_EQ(namesIn(results, "All").size(), 6) << "an empty text lists every entry but the missing file";
    EXPECT_FALSE(namesIn(results, "All").contains("Gone kick"));

    type("KICK");
    ASSERT_TRUE(localSearchDone());
    pump(50);
    EXPECT_EQ(namesIn(results, "P"), juce::StringArray { "Kick 1" });
    // This entry has neither a pack nor a path, so it falls to User.
    EXPECT_EQ(namesIn(results, "User"), juce::StringArray { "Snare" }) << "matched by its tags";
    // For a file in the media folder the second part of its path names the pack. "a/file.wav" has
    // only its own name there, while "a/b/file2.wav" gives "b".
    EXPECT_EQ(namesIn(results, "file.wav"), juce::StringArray { "Kick A" });
    EXPECT_EQ(namesIn(results, "b"), juce::StringArray { "Kick B" });
    // For a file elsewhere its folder names the pack, and this wins over the "Q" that the entry
    // itself states.
    EXPECT_EQ(namesIn(results, "Loose"), juce::StringArray { "Kick C" });
    EXPECT_FALSE(namesIn(results, "All").contains("Pad"));
}

TEST_F(SearchPanel, ANewerTextEndsARunningLocalSearchAndOnlyItsResultsRemain)
{
    juce::ValueTree list("presets");
    // Forty matches leave the first search with much work ahead when it is stopped at an entry, so
    // results that leak from it would be easy to see.
    for (int i = 1; i <= 40; ++i)
        list.appendChild(item({ { "id", i }, { "name", "Kick " + juce::String(i) }, { "pack", "P" } }), nullptr);
    list.appendChild(item({ { "id", 99 }, { "name", "Snare" }, { "pack", "S" } }), nullptr);
    plugin.setPresetsTree(list);

    auto& panel = openLayout();
    ASSERT_TRUE(localSearchDone());
    juce::WaitableEvent entered, release;
    std::atomic<bool> hold { false };
    panel.beforeLocalEntry = [&] {
        // The exchange lets exactly one entry stop here. Later entries, those of the second search
        // included, find the flag cleared and pass. The flag is atomic because the test sets it
        // while the search reads it elsewhere.
        if (hold.exchange(false))
        {
            entered.signal();
            release.wait(5000);
        }
    };

    // The flag is raised after the opening search has ended, so the search for "kick" is the one
    // that gets held.
    hold = true;
    type("kick");
    ASSERT_TRUE(entered.wait(5000));
    // The newer text arrives while the older search is known to be in the middle of its list.
    // Releasing it afterwards gives it the chance to add results, which it must not use.
    type("snare");
    release.signal();
    ASSERT_TRUE(localSearchDone());
    pump(50);
    auto packs = packNames(panel.getResults());
    packs.sort(false);
    // Pack P holds nothing but kicks, so its absence shows that nothing of the first search was
    // merged. The names are sorted first because their order is not the point here.
    EXPECT_EQ(packs, (juce::StringArray { "All", "S" }));
    EXPECT_EQ(namesIn(panel.getResults(), "All"), juce::StringArray { "Snare" });
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    panel.beforeLocalEntry = nullptr;
}

TEST_F(SearchPanel, AnswersForThePanelAreMergedAndPagedToPageThree)
{
    // Each page is answered with a single preset whose id and name carry the page number, so the
    // three names show that three different pages were merged. The answer claims five pages, so
    // the stop after the third is the panel's own choice.
    service.setResponder("presets/get_presets/", [](const LoopbackWebService::Request& r) {
        const auto page = r.field("page");
        return LoopbackWebService::Reply::json(R"({"presets":[{"id":)" + page + R"(,"name":"Kick )" + page
                                               + R"(","pack":"P"}],"pagination":{"page":)" + page + R"(,"pages":5}})");
    });
    auto& panel = openLayout();
    ASSERT_TRUE(pumpMessagesUntil([&] { return namesIn(panel.getResults(), "P").size() == 3; }));
    // The wait gives a request for a fourth page time to appear before the log is read.
    pump(300);
    juce::StringArray pages;
    for (const auto& r : requests("presets/get_presets/"))
        pages.add(r.field("page"));
    EXPECT_EQ(pages, (juce::StringArray { "1", "2", "3" }));
    EXPECT_EQ(panel.getSearchParams().page, 3);
}

TEST_F(SearchPanel, AnAnswerForAnotherProductStaysInTheClient)
{
    openLayout();
    sent("presets/get_presets/");
    pump(100);
    // The address matches the panel's own request except for the product, so the product is what
    // makes the panel leave the answer alone.
    const auto url = juce::URL(service.endpoint("presets/get_presets/")).withParameter("product_name", "Other");
    // The answer is put straight into the client without a request, and the change message then
    // offers it to the panel.
    api().saveResponse(url, R"({"presets":[{"id":1,"name":"Theirs","pack":"X"}]})");
    api().sendChangeMessage();
    pump(100);
    bool kept = false;
    for (const auto& answer : api().getResponses())
        kept = kept || answer.url.toString(true) == url.toString(true);
    // An answer that the panel does not take must remain in the client, where it is still there
    // for another listener.
    EXPECT_TRUE(kept);
    EXPECT_FALSE(namesIn(layout->getResults(), "X").contains("Theirs"));
}

TEST_F(SearchPanel, APurchaseMarksEveryNodeOfTheItemAndAsksItsRecordOncePerNode)
{
    auto& panel = openLayout();
    sent("presets/get_presets/");
    // Adding a result puts it into its pack and into All, so the two items make four nodes, two
    // for each id.
    panel.addPresetResultToPack("P", item({ { "id", 12 }, { "name", "Kick" } }), false);
    panel.addPresetResultToPack("P", item({ { "id", 13 }, { "name", "Snare" } }), false);
    service.clearLog();

    api().saveResponse(service.endpoint("presets/purchase/"), R"({"preset_id":12})");
    api().sendChangeMessage();
    // The change message is handled later, so the wait looks for the owned mark on the node in All
    // before the marks are counted.
    ASSERT_TRUE(pumpMessagesUntil([&] {
        return bool(panel.getResults()
                        .getChildWithName("packs")
                        .getChildWithProperty("name", "All")
                        .getChildWithName("presets")
                        .getChildWithProperty("id", 12)["owned"]);
    }));
    int owned = 0;
    for (const auto& pack : panel.getResults().getChildWithName("packs"))
        for (const auto& entry : pack.getChildWithName("presets"))
            owned += bool(entry["owned"]) ? 1 : 0;
    // Four nodes come from the two items, and the two with id 12 are marked. The snare, id 13,
    // shares both packs and must stay unmarked.
    EXPECT_EQ(owned, 2) << "in its pack and in All, and nothing else";
    // The client sends one of two requests that are the same to the byte.
    EXPECT_GE(sent("presets/get_preset/"), 1);
    for (const auto& r : service.getRequests("presets/get_preset/"))
        EXPECT_EQ(r.field("preset_id"), "12");
}

TEST_F(SearchPanel, FinishedDownloadsReachThePluginOnlyForPresetsAndAudio)
{
    SamplePlayer sampler;
    openLayout(&sampler);
    // The panel's first search is answered and dispatched before the downloads arrive, so that only
    // they are left to dispatch.
    sent("presets/get_presets/");
    pump(100);
    // The upper-case extension checks that the file type is recognised whatever its case.
    const auto wav = downloadDirectory().getChildFile("clip.WAV");
    const auto png = downloadDirectory().getChildFile("pic.png");
    for (const auto& f : { wav, png })
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText("x");
    }
    // A finished download is an answer whose address is the file and whose text is its full path,
    // so the path serves below to tell the two apart.
    for (const auto& f : { wav, png })
        api().saveResponse(juce::URL(f), f.getFullPathName());
    // This reads the client's answers afresh on each call. A text that disappears from the list
    // has been taken by a listener.
    const auto left = [this] {
        juce::StringArray texts;
        for (const auto& answer : api().getResponses())
            texts.add(answer.text);
        return texts;
    };
    api().sendChangeMessage();
    // A loaded machine may take longer than a fixed pause to deliver the change message.
    EXPECT_TRUE(pumpMessagesUntil([&] { return ! left().contains(wav.getFullPathName()); }, 10000));
    pump(100);
    // Answers to the panel's own requests may still come and go; only the two downloads matter here.
    EXPECT_TRUE(left().contains(png.getFullPathName())) << "the picture stays for the cards";
}

TEST_F(SearchPanel, LayoutAndOverlays)
{
    auto& panel = openLayout(nullptr, 530, 540);
    panel.resized();
    // The top row runs with gaps of 4 pixels: the buttons cover 135 to 160 and 164 to 189, and the
    // box starts at 193.
    EXPECT_EQ(panel.getSearchBox().getBounds(), juce::Rectangle<int>(193, 0, 202, 30));
    EXPECT_EQ(panel.getLocalButton().getBounds(), juce::Rectangle<int>(135, 5, 25, 20));
    EXPECT_EQ(panel.getOnlineButton().getBounds(), juce::Rectangle<int>(164, 5, 25, 20));
    // The columns take the rest of the height: 540 less the 38 above them is 502.
    EXPECT_EQ(panel.getColumns().getBounds(), juce::Rectangle<int>(0, 38, 530, 502));

    // A search that finished between the two renders would change the picture, so it is waited
    // for. The renders then differ by the offline box alone.
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! panel.isSearching(); }, 10000));
    auto& shared = plugin.getSharedData();
    shared.online = false;
    const auto offline = render(panel);
    shared.online = true;
    const auto online = render(panel);
    // The box starts 60 pixels left of and 20 above the centre of the panel, which is (265, 270).
    // Three pixels further in gives (208, 253), a spot inside its corner.
    const auto inBox = offline.getPixelAt(265 - 60 + 3, 270 - 20 + 3);
    // The box is the background colour at 90 percent over whatever lies below, so the expected
    // colour is built from the same pixel of the online render. The tolerance of 3 allows for
    // rounding.
    const auto expected = online.getPixelAt(208, 253).overlaidWith(
        panel.findColour(StyleSheet::backgroundColorId).withAlpha(0.9f));
    EXPECT_NEAR(inBox.getRed(), expected.getRed(), 3);
    EXPECT_NEAR(inBox.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR(inBox.getBlue(), expected.getBlue(), 3);
}

TEST_F(SearchPanel, AnUnreachableServiceShowsTheOfflineBoxInPresetAndClipModeWithin10s)
{
    // The object stays in scope to the end of the test, so both panels search under the same
    // conditions.
    const UnreachableService unreachable;
    auto& shared = plugin.getSharedData();
    shared.online = true;
    SamplePlayer sampler;
    // The casts give both plug-ins one pointer type, so that the same steps run for the preset
    // panel and for the clip panel.
    for (InternalPlugin* owner : { static_cast<InternalPlugin*>(&plugin), static_cast<InternalPlugin*>(&sampler) })
    {
        auto& panel = openLayout(owner, 530, 540);
        panel.refreshSearch(true);
        // Both conditions are needed: the search has to end, and the service has to be counted as
        // offline.
        ASSERT_TRUE(pumpMessagesUntil([&] { return ! panel.isSearching() && ! shared.online.load(); }, 10000))
            << owner->getName() << ": the failed search left the service counted as reachable";
        const auto offline = render(panel);
        EXPECT_TRUE(panel.isTimerRunning()) << "the box is animated";
        // The flag is raised only for the comparison picture and lowered again after it, so the
        // two renders show the same panel with and without the box.
        shared.online = true;
        const auto online = render(panel);
        shared.online = false;
        const auto inBox = offline.getPixelAt(265 - 60 + 3, 270 - 20 + 3);
        const auto expected = online.getPixelAt(265 - 60 + 3, 270 - 20 + 3)
                                  .overlaidWith(panel.findColour(StyleSheet::backgroundColorId).withAlpha(0.9f));
        EXPECT_NEAR(inBox.getRed(), expected.getRed(), 3) << owner->getName();
        EXPECT_NEAR(inBox.getGreen(), expected.getGreen(), 3) << owner->getName();
        EXPECT_NEAR(inBox.getBlue(), expected.getBlue(), 3) << owner->getName();
    }
    // The flag belongs to the shared data, so it is set back to reachable for whatever uses that
    // data next.
    shared.online = true;
}
