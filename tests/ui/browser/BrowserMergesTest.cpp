// The result tree the browser's searches fill: one list per pack plus "All", merged under the search lock.
#include "BrowserFixture.h"
#include "sampler/player/SamplePlayer.h"

namespace
{
// "pack: a, b | All: a, b" for the packs in order, each item by its "name" (else "title").
juce::String describe(const juce::ValueTree& results)
{
    juce::StringArray packs;
    // A tree without a "packs" child gives an invalid node with no children, so an empty result
    // reads as "".
    for (const auto& pack : results.getChildWithName("packs"))
    {
        juce::StringArray names;
        // hasProperty() tests presence, not content: an entry with an empty "name" is listed as
        // empty and does not fall back to "title".
        for (const auto& entry : pack.getChildWithName("presets"))
            names.add(entry.hasProperty("name") ? entry["name"].toString() : entry["title"].toString());
        packs.add(pack["name"].toString() + ": " + names.joinIntoString(", "));
    }
    return packs.joinIntoString(" | ");
}

// Finds an entry by pack name and position. A wrong name or index yields an invalid tree at that
// step and through the rest of the chain, so the caller's checks on its properties fail instead of
// crashing.
juce::ValueTree entryIn(const juce::ValueTree& results, const juce::String& pack, int index)
{
    return results.getChildWithName("packs")
        .getChildWithProperty("name", pack)
        .getChildWithName("presets")
        .getChild(index);
}
} // namespace

using BrowserMerges = BrowserTest;

// Replays each case's merges on a newly opened layout and compares the whole tree as one line of
// text, so a stray pack or a doubled entry fails the case as well.
TEST_F(BrowserMerges, EachMergeListsAnItemOnceInItsPackAndOnceInAll)
{
    // One merge call. `kind` picks the method; `pack` is read for local and online steps only;
    // `tree` is a single item, a list of clips or a pack record to match.
    struct Step
    {
        enum Kind
        {
            local,
            online,
            clips,
            packRecord
        } kind;
        juce::String pack;
        juce::ValueTree tree;
    };
    // Steps run in the order given, and the order matters: the first and third cases both merge id
    // 7, from opposite sides. There must be at least one step, because the final check reads
    // steps[0].
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        const char* expected;
    };

    // A ValueTree node can have only one parent, so the clips passed in must not belong to another
    // list already.
    const auto clipList = [](std::initializer_list<juce::ValueTree> clips) {
        juce::ValueTree list("clips");
        for (const auto& c : clips)
            list.appendChild(c, nullptr);
        return list;
    };

    // The online record wins whichever side comes first: "Warm Online" replaces "Warm", while a
    // later local "Stale" changes nothing. Presets also match by name regardless of case, but
    // "Kick" and "kick" stay two clips because their ids differ. An item without a pack goes to
    // "User". Items that both lack an id count as the same one, so "Second" adds no entry.
    const std::vector<Case> cases {
        { "the same id locally and online",
          { { Step::local, "Keys", item({ { "id", 7 }, { "name", "Warm" } }) },
            { Step::online, "Keys", item({ { "id", 7 }, { "name", "Warm Online" } }) } },
          "All: Warm Online | Keys: Warm Online" },
        { "the same name in another case",
          { { Step::local, "Keys", item({ { "name", "warm pad" } }) },
            { Step::online, "Keys", item({ { "id", 3 }, { "name", "Warm Pad" } }) } },
          "All: Warm Pad | Keys: Warm Pad" },
        { "a local entry after the online record",
          { { Step::online, "Keys", item({ { "id", 7 }, { "name", "Warm" } }) },
            { Step::local, "Keys", item({ { "id", 7 }, { "name", "Stale" } }) } },
          "All: Warm | Keys: Warm" },
        { "an item without pack",
          { { Step::online, "", item({ { "id", 1 }, { "name", "Lone" } }) } },
          "All: Lone | User: Lone" },
        { "a clip without pack",
          { { Step::clips, {}, clipList({ item({ { "id", 4 }, { "title", "Kick" } }, "clip") }) } },
          "All: Kick | User: Kick" },
        { "a pack record with only a pack_name",
          { { Step::packRecord, {}, item({ { "pack_name", "Only Pack Name" }, { "id", 12 } }, "pack") } },
          "Only Pack Name: " },
        { "two items without id",
          { { Step::local, "Keys", item({ { "name", "First" } }) },
            { Step::local, "Keys", item({ { "name", "Second" } }) } },
          "All: First | Keys: First" },
        { "clips are matched by id only and never overwritten",
          { { Step::clips,
              {},
              clipList({ item({ { "id", 4 }, { "title", "Kick" }, { "pack", "Drums" } }, "clip"),
                         item({ { "id", 5 }, { "title", "kick" }, { "pack", "Drums" } }, "clip"),
                         item({ { "id", 4 }, { "title", "Kick Again" }, { "pack", "Drums" } }, "clip"),
                         item({ { "title", "No Id" }, { "pack", "Drums" } }, "clip"),
                         item({ { "title", "No Id Either" }, { "pack", "Drums" } }, "clip") }) } },
          "All: Kick, kick, No Id | Drums: Kick, kick, No Id" },
    };

    for (const auto& c : cases)
    {
        // Opened anew for each case, since the expected text names only the packs of that case's
        // own steps.
        auto& panel = openLayout();
        for (const auto& step : c.steps)
        {
            // Held for a single step and released before the next, the way the threads in the
            // threading test take it for each merge.
            const juce::ScopedLock sl(SearchLayout::searchLock);
            switch (step.kind)
            {
                // The last argument tells an online record (true) from a local one (false), which
                // decides whether an entry already there is overwritten.
                case Step::local: panel.addPresetResultToPack(step.pack, step.tree, false); break;
                case Step::online: panel.addPresetResultToPack(step.pack, step.tree, true); break;
                case Step::clips: panel.parseAudioClipsTree(step.tree); break;
                case Step::packRecord: panel.addPackResult(step.tree); break;
            }
        }
        EXPECT_EQ(describe(panel.getResults()), c.expected) << c.what;
        // Presets and pack records leave "searchtype" unset, and an unset property reads as "".
        // Looking at the first step is enough because no case mixes clips with another kind.
        EXPECT_EQ(panel.getResults()["searchtype"].toString(), c.steps[0].kind == Step::clips ? "clips" : "") << c.what;
    }
}

TEST_F(BrowserMerges, TheOnlineRecordReplacesPropertiesAndChildrenAndAllGetsItsId)
{
    auto& panel = openLayout();
    // The local item has no id and its name differs from the online one in case only, so the two
    // must meet by name. "path" and "localChild" exist only on this side, which shows whether the
    // replacement removes old content or merely adds to it.
    auto local = item({ { "name", "Warm" }, { "path", "/tmp/Warm.fx" } });
    local.appendChild(juce::ValueTree("localChild"), nullptr);
    auto online = item({ { "id", 9 }, { "name", "WARM" }, { "owned", true } });
    online.appendChild(juce::ValueTree("asset"), nullptr);

    panel.addPresetResultToPack("Keys", local, false);
    panel.addPresetResultToPack("Keys", online, true);

    // Each list holds its own copy of the entry, so the replacement has to reach both.
    for (const auto* pack : { "Keys", "All" })
    {
        const auto entry = entryIn(panel.getResults(), pack, 0);
        EXPECT_EQ(int(entry["id"]), 9) << pack;
        EXPECT_FALSE(entry.hasProperty("path")) << pack;
        EXPECT_TRUE(entry.getChildWithName("asset").isValid()) << pack;
        EXPECT_FALSE(entry.getChildWithName("localChild").isValid()) << pack;
    }
    // Comparing two ValueTrees tests whether they refer to the same node, not whether their
    // contents match, so equal entries still differ here.
    EXPECT_NE(entryIn(panel.getResults(), "Keys", 0), entryIn(panel.getResults(), "All", 0)) << "two copies";
    // "All" comes first among the packs and carries the id -1.
    const auto all = panel.getResults().getChildWithName("packs").getChild(0);
    EXPECT_EQ(all["name"].toString(), "All");
    EXPECT_EQ(int(all["id"]), -1);
}

TEST_F(BrowserMerges, APackRefreshTakesTheLibraryRecordOnlyWhenNameAndIdMatch)
{
    auto& panel = openLayout();
    juce::ValueTree record("response");
    record.setProperty("id", 3, nullptr)
        .setProperty("name", "Strings", nullptr)
        .setProperty("producer_name", "Ada", nullptr);
    // Files the record under the plugin's name; it is the only source from which "Ada" can reach
    // the packs below.
    library().updatePackMeta(plugin.getName(), record);

    auto matching = item({ { "id", 3 }, { "name", "Strings" } }, "pack");
    // Same id, different name: the id alone must not be enough to take over the library's record.
    auto otherName = item({ { "id", 3 }, { "name", "Brass" } }, "pack");
    // refreshPack() changes the node it is given. A ValueTree is a handle to shared data, so the
    // new properties can be read through `matching` afterwards.
    panel.refreshPack(matching);
    panel.refreshPack(otherName);
    EXPECT_EQ(matching["producer_name"].toString(), "Ada");
    EXPECT_FALSE(otherName.hasProperty("producer_name"));
    EXPECT_EQ(otherName["name"].toString(), "Brass");
}

TEST_F(BrowserMerges, AClipPackWithoutProducerAsksItsDetailsByIdOrByName)
{
    SamplePlayer sampler;
    // Opening the layout with a SamplePlayer puts it in clip mode, which the next line confirms
    // before clip requests are expected.
    auto& panel = openLayout(&sampler);
    ASSERT_TRUE(panel.isClipSearch());
    auto byId = item({ { "id", 41 }, { "name", "Breaks" } }, "pack");
    // With -1 in place of a usable id, the request is expected to carry the name instead.
    auto byName = item({ { "id", -1 }, { "name", "Loops" } }, "pack");
    panel.refreshPack(byId);
    panel.refreshPack(byName);

    sent("clip/get_pack_info/");
    juce::StringArray asked;
    // The field that was not sent adds nothing to the text, so a request reads "id=41" or
    // "name=Loops". One that sent both would read like "id,name=41Breaks" and match neither check.
    for (const auto& r : service.getRequests("clip/get_pack_info/"))
        asked.add(r.fieldNames().joinIntoString(",") + "=" + r.field("id") + r.field("name"));
    EXPECT_TRUE(asked.contains("id=41")) << asked.joinIntoString(" ");
    EXPECT_TRUE(asked.contains("name=Loops")) << asked.joinIntoString(" ");
}

TEST_F(BrowserMerges, AMergeRunAgainFindsItsPackThoughTheLibrarySpellsTheNameOtherwise)
{
    // The library keeps "File.wav" for a pack the local search names after its folder, "file.wav".
    auto& panel = openLayout();
    // The same node goes in on both runs, so the second run must find the pack and the entry made
    // by the first.
    const auto entry = item({ { "id", 4 }, { "name", "Kick A" } });
    for (int run = 0; run < 2; ++run)
        panel.addPresetResultToPack("file.wav", entry, false);

    juce::StringArray names;
    for (const auto& pack : panel.getResults().getChildWithName("packs"))
        names.add(pack["name"].toString());
    // If the second run failed to find its pack, a third name would appear here.
    EXPECT_EQ(names, (juce::StringArray { "All", "file.wav" }));
}
