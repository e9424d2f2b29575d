// The result area's two columns: cards for the packs, paging, clicks on cards and rows, double clicks.
#include "BrowserFixture.h"
#include "framework/util/SharedHelpers.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"
#include "ui/browser/PresetBrowserLayout.h"

namespace
{
// An empty name leaves the property out altogether instead of storing an empty string.
juce::ValueTree packNamed(const juce::String& name, int id)
{
    juce::ValueTree pack("pack");
    if (name.isNotEmpty())
        pack.setProperty("name", name, nullptr);
    pack.setProperty("id", id, nullptr);
    return pack;
}
} // namespace

class BrowserColumns : public BrowserTest
{
protected:
    // Adds packs to the shown tree as a merge would, then lets the columns follow.
    void addPacks(std::initializer_list<juce::ValueTree> list)
    {
        {
            // The lock covers just the change to the tree. It is released before settle, which
            // pumps messages and refreshes the columns.
            const juce::ScopedLock sl(SearchLayout::searchLock);
            auto packsTree = layout->getResults().getOrCreateChildWithName("packs", nullptr);
            for (const auto& p : list)
                packsTree.appendChild(p, nullptr);
        }
        settle();
    }

    // Going to the top first makes the second call a real move even when the view was already at
    // the bottom; otherwise a repeated scroll would change nothing and tell no one. The target
    // lies past the end, and the viewport limits it to the last position.
    void scrollPacksToBottom()
    {
        auto& viewport = cols().getPackViewport();
        viewport.setViewPosition(0, 0);
        viewport.setViewPosition(0, packs().getHeight());
        settle(100);
    }

    // Fills the pack before it is shown, then focuses it and refreshes at once so that its rows
    // exist on return. Value trees are shared references, so the returned list holds the very
    // nodes the rows show, and tests can compare them with the panel's selection. A layout must be
    // open.
    juce::ValueTree focusedWithRows(std::initializer_list<juce::ValueTree> rowList, juce::ValueTree pack)
    {
        auto list = pack.getOrCreateChildWithName("presets", nullptr);
        for (const auto& r : rowList)
            list.appendChild(r, nullptr);
        addPacks({ pack });
        packs().setFocusedPack(pack);
        cols().refreshUI();
        return list;
    }

    void logIn(int id)
    {
        juce::ValueTree answer("userData");
        answer.setProperty("id", id, nullptr);
        plugin.getSharedData().update_QV_UserData(answer);
    }

    void pressCard(int index)
    {
        auto* card = packs().getCard(index);
        cols().mouseDown(eventOn(*card, { 20, 20 }));
    }

    // Calls the columns' handler directly with the row as the event's source. x is measured within
    // the row and decides whether the press counts as one on its right edge.
    void pressRow(int index, int x, juce::ModifierKeys mods = {})
    {
        auto* row = rows().getRow(index);
        cols().mouseDown(eventOn(*row, { x, 10 }, mods));
    }
};

TEST_F(BrowserColumns, OneCardPerNamedPackAndANamelessPackCountsForNothing)
{
    openLayout();
    addPacks({ packNamed("", 1), packNamed("Pack 0", 10), packNamed("Pack 1", 11), packNamed("Pack 2", 12),
               packNamed("Pack 3", 13), packNamed("Pack 4", 14), packNamed("Pack 5", 15), packNamed("Pack 6", 16),
               packNamed("Pack 7", 17), packNamed("Pack 8", 18), packNamed("Pack 9", 19) });
    // Eleven packs were added with the nameless one first, so had it used up a place, nine cards
    // would show.
    EXPECT_EQ(packs().getNumCards(), 10) << "the nameless pack took no place of the ten";

    // A new panel replaces the old one, so the ten cards above do not count here.
    openLayout();
    addPacks({ packNamed("Same", 1), packNamed("Same", 2), packNamed("Other", 3) });
    ASSERT_EQ(packs().getNumCards(), 2);
    EXPECT_EQ(int(packs().getCard(0)->packNode["id"]), 1) << "the first of the name";
}

TEST_F(BrowserColumns, ScrollingToTheBottomShowsTenMoreCardsThenAsksTheNextPage)
{
    openLayout();
    std::vector<juce::ValueTree> all;
    // Empty packs: the row column does not ask for their contents by itself.
    for (int i = 0; i < 25; ++i)
        all.push_back(packNamed("Pack " + juce::String(i), 100 + i).setProperty("preset_count", 0, nullptr));
    {
        // Written out instead of using addPacks, whose initializer list cannot be made from a
        // vector filled in a loop.
        const juce::ScopedLock sl(SearchLayout::searchLock);
        auto packsTree = layout->getResults().getOrCreateChildWithName("packs", nullptr);
        for (const auto& p : all)
            packsTree.appendChild(p, nullptr);
    }
    settle();
    EXPECT_EQ(packs().getNumCards(), 10);
    scrollPacksToBottom();
    EXPECT_EQ(packs().getNumCards(), 20);
    scrollPacksToBottom();
    EXPECT_EQ(packs().getNumCards(), 25);
    // The first call to sent is there for its wait, and its count is dropped. Other pages use the
    // same address, so the requests are told apart by their page field.
    const auto pageTwoRequests = [this] {
        sent("presets/get_presets/");
        int n = 0;
        for (const auto& r : service.getRequests("presets/get_presets/"))
            n += r.field("page") == "2" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(pageTwoRequests(), 0);

    // The client must be idle before this scroll. A busy worker also holds back the next page, and
    // the zero below would then say nothing about the page count.
    sent("presets/get_presets/");
    scrollPacksToBottom();
    EXPECT_EQ(pageTwoRequests(), 0) << "page 1 of 1: no page remains";

    const auto pagesRemain = [this] {
        // As an answer of the search would have said.
        const juce::ScopedLock sl(api().searchLock);
        api().lastSearch.page = 1;
        api().lastSearch.numPages = 3;
    };
    // With page 1 of 3 a next page exists, so the busy worker is the one thing left that can hold
    // the request back.
    pagesRemain();
    service.setReply("slow/", LoopbackWebService::Reply::held(10000));
    api().addRequest(service.endpoint("slow/"), API_Adaptor::RequestType::apiCall, {});
    // Both conditions matter: the service has received the request, so it has left the queue, and
    // the worker is still waiting for the held reply. An empty queue after the scroll then means
    // that nothing was added.
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("slow/") == 1 && api().isThreadRunning(); }));
    scrollPacksToBottom();
    EXPECT_EQ(api().getNumQueuedRequests(), 0) << "nothing asked while the client's worker is busy";
    service.releaseHeld();
    // Waits for the worker to become idle, since the next scroll is expected to send its request.
    sent("slow/");

    pagesRemain();
    scrollPacksToBottom();
    EXPECT_EQ(pageTwoRequests(), 1) << "every pack shown: the service's next page";

    // Cards settle at the column's width when focused (at most 200), else at half of it.
    pump(800);
    const int w = packs().getWidth();
    int total = 0;
    for (int i = 0; i < packs().getNumCards(); ++i)
    {
        auto* card = packs().getCard(i);
        // For a column 300 wide the focused card is 200 high and the others 150. With 25 cards
        // that makes 200 + 24 * 150 = 3800, plus 250 for the gaps and 16 more: a column height of
        // 4066.
        EXPECT_EQ(card->getHeight(), card->focused ? juce::jmin(w, 200) : juce::jmin(w / 2, 200)) << i;
        total += card->getHeight() + 10;
    }
    EXPECT_TRUE(packs().getCard(0)->focused) << "the first pack is focused";
    EXPECT_EQ(packs().getHeight(), total + 16);
}

TEST_F(BrowserColumns, ACardClickFocusesItAndSearchesItsPackFromPageOne)
{
    openLayout();
    addPacks({ packNamed("First", 5), packNamed("Second", 6) });
    {
        const juce::ScopedLock sl(api().searchLock);
        // A page other than 1 is set beforehand, so a click that kept or advanced the old page
        // would send 4 or 5.
        api().lastSearch.page = 4;
        api().lastSearch.numPages = 9;
    }
    // Opening the panel and settling may send searches of their own. With the log emptied, the
    // first entry read below belongs to the click.
    service.clearLog();
    pressCard(1);
    EXPECT_EQ(packs().focusedPack, packs().getCard(1)->packNode);
    EXPECT_EQ(layout->getFocused(), packs().getCard(1)->packNode) << "selection follows the focused pack";
    sent("presets/get_presets/");
    const auto requests = service.getRequests("presets/get_presets/");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].field("pack_id"), "6");
    EXPECT_EQ(requests[0].field("page"), "1");
}

TEST_F(BrowserColumns, AClipPackWithoutIdIsSearchedByName)
{
    SamplePlayer sampler;
    openLayout(&sampler);
    // The id of -1 marks a pack without one, so the search has to carry the name and leave the
    // pack_id field out entirely.
    addPacks({ packNamed("Loose Loops", -1) });
    service.clearLog();
    pressCard(0);
    sent("audioclip/search_audio/");
    const auto requests = service.getRequests("audioclip/search_audio/");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].field("pack_name"), "Loose Loops");
    EXPECT_FALSE(requests[0].fieldNames().contains("pack_id"));
}

TEST_F(BrowserColumns, TheRightEdgeOfARowDownloadsAMissingFileElseBuysIt)
{
    logIn(77);
    openLayout();
    const auto presetLink = service.endpoint("media/Preset.wav").toString(false);
    const auto clipLink = service.endpoint("media/Clip.wav").toString(false);
    // The row with a name is handled as a preset and the row with a title as a clip, which decides
    // the purchase address and the id field used later.
    auto list = focusedWithRows({ item({ { "id", 31 }, { "name", "Preset" }, { "preview_link", presetLink } }),
                                  item({ { "id", 32 }, { "title", "Clip" }, { "preview_link", clipLink } }) },
                                packNamed("Shop", 8));
    ASSERT_EQ(rows().getNumRows(), 2);
    service.setDefaultReply(LoopbackWebService::Reply::text("audio"));

    pressRow(0, 200);
    EXPECT_EQ(sent("media/Preset.wav"), 0) << "not at the edge: only selected";
    EXPECT_EQ(layout->getFocused(), list.getChild(0));
    EXPECT_TRUE(rows().getRow(0)->selected);

    // The same two presses are made twice. In this round the files are missing and get fetched,
    // and sent waits for the downloads to finish; in the next round the files exist, so the
    // presses buy instead.
    for (int index : { 0, 1 })
        pressRow(index, rows().getRow(index)->getWidth() - 10);
    EXPECT_EQ(sent("media/Preset.wav"), 1);
    EXPECT_EQ(sent("media/Clip.wav"), 1);
    ASSERT_TRUE(getLocalFileForDownload(juce::URL(presetLink)).existsAsFile());

    for (int index : { 0, 1 })
        pressRow(index, rows().getRow(index)->getWidth() - 10);
    EXPECT_EQ(sent("presets/purchase/"), 1);
    EXPECT_EQ(service.getRequests("presets/purchase/")[0].field("preset_id"), "31");
    EXPECT_EQ(sent("clip/purchase/"), 1);
    EXPECT_EQ(service.getRequests("clip/purchase/")[0].field("clip_id"), "32");
    EXPECT_EQ(sent("media/Preset.wav"), 1) << "an existing file is not fetched again";
}

TEST_F(BrowserColumns, SelectionPointsAtTheRowElseThePackElseNothing)
{
    openLayout();
    auto pack = packNamed("Keys", 3);
    auto list = focusedWithRows({ item({ { "name", "A" } }) }, pack);
    pressRow(0, 100);
    EXPECT_EQ(layout->getFocused(), list.getChild(0));
    // An invalid tree clears the row selection while the pack keeps its focus, which leaves the
    // pack as the next choice.
    rows().selectRow({});
    layout->selectionChanged();
    EXPECT_EQ(layout->getFocused(), pack);
    packs().clear();
    layout->selectionChanged();
    EXPECT_FALSE(layout->getFocused().isValid());
}

TEST_F(BrowserColumns, ADoubleClickLoadsAPresetByNameOrAClipFileElseFetchesIt)
{
    VantorelProcessor processor;
    writePreset(PresetFiles::pluginFolder(presetDir(), processor.getName()), "Keys", "Glass");
    PresetBrowserLayout window(&processor);
    window.setVisible(true);
    // The panel sits inside the window, so a load started from a row can hide the browser around
    // it.
    window.addAndMakeVisible(openLayout(&processor));
    focusedWithRows({ item({ { "name", "Glass" }, { "pack", "Keys" } }) }, packNamed("Keys", 3));
    auto* row = rows().getRow(0);
    cols().mouseDoubleClick(eventOn(*row, { 100, 10 }, {}, 2));
    // The load finishes later on the message loop, so the processor's metadata is polled and not
    // read straight after the double click.
    ASSERT_TRUE(pumpMessagesUntil([&] { return processor.getCurrentMetadata()["name"].toString() == "Glass"; }));
    EXPECT_FALSE(window.isVisible()) << "the browser hides once the preset is asked for";

    SamplePlayer sampler;
    // Destroys the old panel before the next is built. openLayout alone would construct the new
    // one while the old was still alive inside the window.
    layout.reset();
    window.setVisible(true);
    window.addAndMakeVisible(openLayout(&sampler));
    const auto here = service.endpoint("media/Here.wav");
    const auto missing = service.endpoint("media/Missing.wav");
    const auto local = getLocalFileForDownload(here);
    local.getParentDirectory().createDirectory();
    {
        // The writer owns the stream, and the end of this block closes the file with a complete
        // header before the double click loads it. The content is a tenth of a second of silence:
        // 4410 samples at 44100 Hz.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(local), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> tone(1, 4410);
        tone.clear();
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    focusedWithRows({ item({ { "id", 1 }, { "title", "Here" }, { "preview_link", here.toString(false) } }),
                      item({ { "id", 2 }, { "title", "Missing" }, { "preview_link", missing.toString(false) } }) },
                    packNamed("Clips", 4));
    service.setDefaultReply(LoopbackWebService::Reply::text("audio"));
    cols().mouseDoubleClick(eventOn(*rows().getRow(0), { 100, 10 }, {}, 2));
    ASSERT_TRUE(pumpMessagesUntil([&] { return sampler.getClip().getFile() == local; }));
    EXPECT_FALSE(window.isVisible());
    window.setVisible(true);
    cols().mouseDoubleClick(eventOn(*rows().getRow(1), { 100, 10 }, {}, 2));
    EXPECT_EQ(sent("media/Missing.wav"), 1);
    EXPECT_TRUE(window.isVisible()) << "a file still to come leaves the browser open";
    // The first clip was loaded from its local file, so its address was not requested.
    EXPECT_EQ(sent("media/Here.wav"), 0);
}
