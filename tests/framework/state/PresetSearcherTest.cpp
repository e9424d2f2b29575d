/*
 * Tests preset searching on two levels. The static functions that split text into terms and match
 * trees against them are called directly, without a plug-in. The searcher thread owned by a
 * plug-in is tested through its effects: copies of matches added to a result tree, and a preset
 * list brought in line with the files on disk. Those tests first prepare files or list entries,
 * then pump the message loop until the thread reports the stage they need, and only then check the
 * outcome.
 */
#include "framework/state/PresetTestFixture.h"

#include "framework/state/PresetSearcher.h"
#include "online/LibraryManager.h"

namespace
{
using Searcher = InternalPlugin::PresetSearcher;

// The default name "Entry" contains none of the searched words, so a match can only come from the
// key under test. For the key "name" the value replaces that default.
juce::ValueTree entry(const juce::String& key, const juce::String& value)
{
    juce::ValueTree e("Preset");
    e.setProperty("name", "Entry", nullptr);
    if (key != "name")
        e.setProperty(key, value, nullptr);
    else
        e.setProperty("name", value, nullptr);
    return e;
}
} // namespace

TEST(PresetSearcherMatching, EitherWordInAnySearchKey)
{
    const auto terms = Searcher::searchTerms("foo bar");
    ASSERT_EQ(terms, juce::StringArray({ "foo", "bar" }));
    for (const auto* key : { "name", "group", "comments", "tags", "title", "preset_name", "pack_name" })
    {
        SCOPED_TRACE(key);
        // One matching term is enough, and it may sit inside a word in any case: "foo" is found in
        // "FOOD" and "bar" in "barn".
        EXPECT_TRUE(Searcher::matches(entry(key, "xx FOOD"), terms));
        EXPECT_TRUE(Searcher::matches(entry(key, "barn"), terms));
    }
    // author is not a searched key, so even an exact "foo" there does not count.
    EXPECT_FALSE(Searcher::matches(entry("author", "foo"), terms));
    // Letters outside ASCII ahead of the word must not disturb the case-blind match.
    EXPECT_TRUE(Searcher::matches(entry("tags", juce::String(juce::CharPointer_UTF8("\xc3\x89t\xc3\xa9 FOO"))), terms));
    // A term has to occur whole; "fo" and "ba" are only parts of the two terms.
    EXPECT_FALSE(Searcher::matches(entry("name", "fo ba"), terms));
}

TEST(PresetSearcherMatching, QuotedPhraseIsOneTermAndEmptyTextMatchesNothing)
{
    const auto terms = Searcher::searchTerms("\"warm pad\" lead");
    ASSERT_EQ(terms, juce::StringArray({ "warm pad", "lead" }));
    EXPECT_TRUE(Searcher::matches(entry("tags", "a Warm Pad"), terms));
    // The quoted phrase keeps its space as part of the term, so the comma in "warm, pad" breaks
    // the match.
    EXPECT_FALSE(Searcher::matches(entry("tags", "warm, pad"), terms));

    juce::ValueTree presets("presets");
    presets.appendChild(entry("name", "anything"), nullptr);
    // Blank text yields no terms, and no terms match nothing, so an empty search does not return
    // the whole list.
    EXPECT_TRUE(Searcher::findMatches(presets, Searcher::searchTerms("")).isEmpty());
    EXPECT_TRUE(Searcher::findMatches(presets, Searcher::searchTerms("   ")).isEmpty());
}

class PresetSearcherTest : public PresetTest
{
protected:
    // Runs after the fixture's members are built, so plugin already exists here.
    void SetUp() override { plugin.setAsMasterProcessor(true); }

    // Checks done before the first pump, so a condition that already holds returns at once.
    // Pumping in 5 ms slices lets work posted to the message thread run between checks; false
    // means the time ran out.
    template <typename Fn>
    static bool pumpUntil(Fn&& done, int timeoutMs = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pump(5);
        }
        return true;
    }

    juce::ValueTree libraryList() { return plugin.getSharedData().getLibrary()->getPresetsListFor(plugin.getName()); }
};

TEST_F(PresetSearcherTest, SearchAppendsCopiesOfMatchesAndSetsTheProduct)
{
    auto presets = plugin.getPresetsTree();
    presets.appendChild(entry("tags", "foo"), nullptr);
    presets.appendChild(entry("comments", "nothing"), nullptr);
    presets.appendChild(entry("pack_name", "bar pack"), nullptr);

    juce::ValueTree results("results");
    SearchParameters search;
    search.searchText = "foo bar";
    plugin.getPresetsMatching(search, results);
    // The results are filled in after getPresetsMatching returns, hence the wait. Two of the three
    // entries match: "foo" in tags and "bar" in pack_name.
    ASSERT_TRUE(pumpUntil([&] { return results.getNumChildren() == 2; }));
    EXPECT_EQ(results.getChild(0)["tags"].toString(), "foo");
    // ValueTree compares by identity, not content, so inequality proves the result is a copy that
    // can be changed without touching the preset list.
    EXPECT_NE(results.getChild(0), presets.getChild(0));
}

TEST_F(PresetSearcherTest, QuickRefreshGivesFilesTheirProperNames)
{
    const auto folder = userPluginFolder().getChildFile("User");
    folder.createDirectory();
    // The proper form of my_lead.fx is "My Lead", a name the next file already holds. The badly
    // named file has to go and the well named one has to stay.
    folder.getChildFile("my_lead.fx").replaceWithText("<Preset name=\"x\"/>");
    folder.getChildFile("My Lead.fx").replaceWithText("<Preset name=\"My Lead\"/>");
    folder.getChildFile("bass.fx").replaceWithText("<Preset name=\"bass\"/>");
    // A machine-wide file gets its proper name in the list only; on disk it stays deep_pad.fx.
    const auto machine = machinePluginFolder().getChildFile("Core/deep_pad.fx");
    machine.getParentDirectory().createDirectory();
    machine.replaceWithText("<Preset name=\"deep\"/>");

    // The deep refresh runs once after start; the quick refresh waits for an idle thread.
    ASSERT_TRUE(pumpUntil([&] { return plugin.getPresetSearcher().isDeepRefreshDone(); }));
    ASSERT_TRUE(pumpUntil([&] { return ! plugin.getPresetSearcher().isThreadRunning(); }));
    plugin.refreshPresetsTree();
    ASSERT_TRUE(pumpUntil([&] { return plugin.getPresetSearcher().getMode() == Searcher::finishedMode; }));
    pump(20);

    EXPECT_FALSE(folder.getChildFile("my_lead.fx").exists());
    EXPECT_TRUE(folder.getChildFile("My Lead.fx").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("Bass.fx").existsAsFile());
    EXPECT_TRUE(machine.existsAsFile()) << "machine-wide files are only read";
    // Four files give three names, since both spellings of "My Lead" end up as one entry.
    EXPECT_EQ(plugin.getPresetsList(), juce::StringArray({ "Bass", "Deep Pad", "My Lead" }));
    // Equality here means the same node: the plug-in's tree is the library's list itself and not a
    // copy of it.
    EXPECT_EQ(plugin.getPresetsTree(), libraryList());
}

TEST_F(PresetSearcherTest, DeepRefreshFillsMissingPropertiesAndCleansTheList)
{
    // The file offers tags, comments and a pack, while the list entry for it below has only
    // comments. The refresh must take what is missing and leave "kept" alone.
    const auto file = writePreset(userPluginFolder(), "Acid", "Filled",
                                  { { "tags", "from file" }, { "comments", "c" } });
    const auto stray = userPluginFolder().getChildFile("Stray.fx");
    stray.replaceWithText("<Preset name=\"Stray\"/>");
    const auto outsider = presetDir().getChildFile("Outsider.fx");
    outsider.replaceWithText("<Preset name=\"Outsider\"/>");

    // The deep refresh runs once, so the entries are added before the wait that lets it finish.
    auto list = libraryList();
    const auto add = [&list](std::initializer_list<std::pair<const char*, juce::var>> props) {
        juce::ValueTree e("Preset");
        for (const auto& [k, v] : props)
            e.setProperty(k, v, nullptr);
        list.appendChild(e, nullptr);
    };
    add({ { "name", "Filled" }, { "path", file.getFullPathName() }, { "comments", "kept" }, { "state", "00" } });
    // An id is enough to keep an entry that has no path. "No Path" below has neither and is
    // dropped.
    add({ { "name", "Has Id" }, { "id", 4 } });
    // This pack is the plug-in's own name, and the next entry has it in other case. Both entries
    // go, but only the file inside the plug-in's folder is deleted with its entry.
    add({ { "name", "Stray" }, { "pack", "Test Plugin" }, { "path", stray.getFullPathName() } });
    add({ { "name", "Outsider" }, { "pack", "test plugin" }, { "path", outsider.getFullPathName() } });
    // An empty name removes the entry although it has an id.
    add({ { "name", "" }, { "id", 1 } });
    add({ { "name", "No Path" } });
    // The twins share name and pack and differ only in id, so one must go: id 1 is removed and id
    // 2, added later, stays.
    add({ { "name", "Twin" }, { "pack", "P" }, { "id", 1 } });
    add({ { "name", "Twin" }, { "pack", "P" }, { "id", 2 } });

    ASSERT_TRUE(pumpUntil([&] { return plugin.getPresetSearcher().isDeepRefreshDone(); }));

    const auto filled = list.getChildWithProperty("name", "Filled");
    ASSERT_TRUE(filled.isValid());
    EXPECT_EQ(filled["tags"].toString(), "from file");
    EXPECT_EQ(filled["comments"].toString(), "kept");
    EXPECT_EQ(filled["pack"].toString(), "Acid");
    EXPECT_FALSE(filled.hasProperty("state"));
    // The asset node comes from the file too, so child nodes are filled in as well as properties.
    EXPECT_TRUE(filled.getChildWithName("asset").isValid());

    EXPECT_TRUE(list.getChildWithProperty("name", "Has Id").isValid());
    EXPECT_FALSE(list.getChildWithProperty("name", "Stray").isValid());
    EXPECT_FALSE(stray.exists());
    EXPECT_FALSE(list.getChildWithProperty("name", "Outsider").isValid());
    EXPECT_TRUE(outsider.existsAsFile()) << "a stored path deletes only inside the plug-in's folder";
    EXPECT_FALSE(list.getChildWithProperty("name", "No Path").isValid());
    EXPECT_FALSE(list.getChildWithProperty("name", "").isValid());

    int twins = 0;
    for (const auto& e : list)
        if (e["name"].toString() == "Twin")
        {
            ++twins;
            EXPECT_EQ(static_cast<int>(e["id"]), 2) << "the entry nearer the start goes";
        }
    EXPECT_EQ(twins, 1);
}
