// The library's pack records: one request per look-up of the run, merges of the service's answers,
// the ownership rules and file downloads through the library's client.
#include "online/LibraryManager.h"
#include "online/LibraryReader.h"

#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "framework/util/SharedHelpers.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
// Exercises the library's pack, preset, search and download calls against a local web service and
// temporary folders. The fixture waits for the library to load; a test then calls it, lets
// settle() drain the client's queue where requests are expected, and counts what reached the
// service or looks at the trees. Answers to merge are made by hand: the helper here turns JSON
// into a tree for updatePackMeta() and updateAudioPackMeta(). The last test builds its own
// library, because it must act while loading is still going on.
juce::ValueTree answer(const juce::String& json)
{
    juce::ValueTree tree("response");
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(json, tree);
    return tree;
}

juce::StringArray presetNamesOf(const juce::ValueTree& pack)
{
    juce::StringArray names;
    for (const auto& preset : pack.getChildWithName("presets"))
        names.add(preset["name"].toString());
    return names;
}
} // namespace

class LibraryPacks : public ::testing::Test
{
protected:
    LibraryPacks()
    {
        pumpMessagesUntil([this] { return library->loaded.load(); });
    }
    ~LibraryPacks() override { library->api.shutDown(); }

    // Until the library's client has sent what it queued.
    void settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        pumpMessagesUntil([this] {
            // An empty queue is not enough: the worker may still be running, or a download be
            // under way.
            return library->api.getNumQueuedRequests() == 0 && ! library->api.isThreadRunning()
                   && ! library->api.isDownloading({});
        });
    }

    TemporaryMakerFolders folders;
    LoopbackWebService service;
    std::unique_ptr<LibraryManager> library = std::make_unique<LibraryManager>();
};

TEST_F(LibraryPacks, ALookUpByIdAsksOncePerRunUntilItsAnswerIsMerged)
{
    library->getPackMeta("Vantorel", 7);
    library->getPackMeta("Vantorel", 7);
    settle();
    ASSERT_EQ(service.count("presets/get_pack/"), 1);
    EXPECT_EQ(service.getRequests()[0].field("id"), "7");

    library->updatePackMeta("Vantorel", answer(R"({"id":7,"name":"Core","presets":["A","B"]})"));
    // Merging the answer lifts the once-only rule for id 7, so this look-up returns the merged
    // record and also asks again, taking the count from 1 to 2.
    const auto merged = library->getPackMeta("Vantorel", 7);
    settle();
    EXPECT_EQ(service.count("presets/get_pack/"), 2);
    EXPECT_EQ(merged["name"].toString(), "Core");
    EXPECT_EQ(library->packs.getChildWithName("Vantorel").getNumChildren(), 1);

    // No id: nothing made, nothing asked (the plug-in's node is there all the same).
    EXPECT_FALSE(library->getPackMeta("Other Plug", -1).isValid());
    settle();
    EXPECT_EQ(service.count("presets/get_pack/"), 2);
    EXPECT_EQ(library->packs.getChildWithName("Other Plug").getNumChildren(), 0);
}

TEST_F(LibraryPacks, ALookUpByNameStoresTheProperNameAndAsksWithTheNameGiven)
{
    library->loaded = false; // while loading, a new record is answered but not kept
    // The name given, my_pack, is turned into My Pack for the record; the request keeps the given
    // spelling.
    EXPECT_EQ(library->getPackMeta("Vantorel", "my_pack")["name"].toString(), "My Pack");
    EXPECT_EQ(library->packs.getChildWithName("Vantorel").getNumChildren(), 0);
    settle(); // the same request queued twice is sent once

    library->loaded = true;
    // Marked as loaded again, so the record is now stored and the look-up asks once more; the next
    // one finds it under its proper name.
    auto node = library->getPackMeta("Vantorel", "my_pack");
    EXPECT_EQ(node["name"].toString(), "My Pack");
    EXPECT_EQ(library->packs.getChildWithName("Vantorel").getNumChildren(), 1);
    EXPECT_EQ(library->getPackMeta("Vantorel", "My Pack"), node); // found again, not asked again
    settle();

    const auto requests = service.getRequests("presets/get_pack/");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].field("product_name"), "Vantorel");
    EXPECT_EQ(requests[1].field("pack_name"), "my_pack");

    // The sample player's packs are clip packs.
    library->getPackMeta(LibraryManager::samplePlayerName, "drum_kit");
    settle();
    EXPECT_EQ(service.count("clip/get_pack_info/"), 1);
    EXPECT_EQ(library->audioPacks.getChild(0)["name"].toString(), "Drum Kit");
}

TEST_F(LibraryPacks, MergesReplaceTheRecordsPropertiesAndAppendMissingPresetNames)
{
    auto forPlugin = library->packs.getOrCreateChildWithName("Vantorel", nullptr);
    juce::ValueTree byName("pack");
    // A record with a name but no id, which the first answer of the same name replaces.
    byName.setProperty("name", "Beats", nullptr);
    forPlugin.appendChild(byName, nullptr);

    library->updatePackMeta("Vantorel", answer(R"({"id":7,"name":"Beats","presets":["B","C"]})"));
    ASSERT_EQ(forPlugin.getNumChildren(), 1);
    auto pack = forPlugin.getChild(0);
    // ValueTree compares by identity: a new node stands here, not the old one with an id added.
    EXPECT_NE(pack, byName); // the record without an id gave way
    pack.setProperty("checkedServer", true, nullptr);

    // B is already listed and stays where it is, A is new and goes to the end: B, C becomes B, C,
    // A. The mark set above is missing from the answer and so is removed, and price is added.
    library->updatePackMeta("Vantorel", answer(R"({"id":7,"name":"Beats","presets":["A","B"],"price":3})"));
    EXPECT_EQ(forPlugin.getNumChildren(), 1);
    EXPECT_EQ(presetNamesOf(pack), juce::StringArray({ "B", "C", "A" }));
    EXPECT_FALSE(pack.hasProperty("checkedServer"));
    EXPECT_EQ(static_cast<int>(pack["price"]), 3);

    // An answer lacking either id or name is ignored: the count stays at one.
    for (const auto& incomplete : { R"({"name":"X"})", R"({"id":9})" })
        library->updatePackMeta("Vantorel", answer(incomplete));
    library->updateAudioPackMeta(answer(R"({"id":9})"));
    EXPECT_EQ(forPlugin.getNumChildren(), 1);
    EXPECT_EQ(library->audioPacks.getNumChildren(), 0);
}

TEST_F(LibraryPacks, APresetIsOwnedByTheFirstRuleThatHolds)
{
    struct Case
    {
        const char* what;
        std::function<void(juce::ValueTree&)> make;
        int userId;
        bool owned;
    };
    // Returns a handle to the shared child node, so setting a property on the result changes the
    // preset.
    const auto asset = [](juce::ValueTree& t) -> juce::ValueTree {
        return t.getOrCreateChildWithName("asset", nullptr);
    };
    // Price 0 counts only with dirty present and false: without that property the preset is not
    // owned. A clean preset of the Core pack is owned at price 5 too. The last case guards the
    // signed-out id -1, which must not match an asset with no producer_id.
    const std::vector<Case> cases {
        { "empty", [](auto&) {}, 5, false },
        { "clean and free", [](auto& t) { t.setProperty("dirty", false, nullptr).setProperty("price", 0, nullptr); }, 5,
          true },
        { "dirty and free", [](auto& t) { t.setProperty("dirty", true, nullptr).setProperty("price", 0, nullptr); }, 5,
          false },
        { "free without a dirty mark", [](auto& t) { t.setProperty("price", 0, nullptr); }, 5, false },
        { "clean Core pack",
          [](auto& t) {
              t.setProperty("dirty", false, nullptr)
                  .setProperty("pack", "Core", nullptr)
                  .setProperty("price", 5, nullptr);
          },
          5, true },
        { "marked owned", [](auto& t) { t.setProperty("owned", true, nullptr); }, 5, true },
        { "owned asset", [asset](auto& t) { asset(t).setProperty("owned", true, nullptr); }, 5, true },
        { "own production", [asset](auto& t) { asset(t).setProperty("producer_id", 5, nullptr); }, 5, true },
        { "no producer, signed out", [asset](auto& t) { asset(t); }, -1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::ValueTree preset("preset");
        c.make(preset);
        EXPECT_EQ(LibraryManager::isPresetOwned(preset, c.userId), c.owned);
    }
}

TEST_F(LibraryPacks, DownloadFileFetchesWebAddressesOnly)
{
    service.setReply("media/kick.wav", LoopbackWebService::Reply::text("RIFF", 200, "audio/wav"));
    const auto local = folders.getRoot().getChildFile("kick.wav");
    // The file exists, so a request count of 0 comes from the kind of address and not from a
    // missing file.
    local.replaceWithText("local");
    library->downloadFile(juce::URL(local));
    settle();
    EXPECT_EQ(service.getNumRequests(), 0);

    const auto address = service.endpoint("media/kick.wav");
    library->downloadFile(address);
    settle();
    EXPECT_EQ(getLocalFileForDownload(address).loadFileAsString(), "RIFF");
}

TEST_F(LibraryPacks, TheLocalSearchCopiesSamplesAndTracksMatchingTheTextInAnyCase)
{
    {
        const juce::ScopedLock sl(library->getLock());
        library->samples.appendChild(juce::ValueTree("clip").setProperty("title", "Deep KIck", nullptr), nullptr);
        library->samples.appendChild(juce::ValueTree("clip").setProperty("title", "Snare", nullptr), nullptr);
        library->tracks.appendChild(juce::ValueTree("track").setProperty("artist", "Kiki", nullptr), nullptr);
        library->tracks.appendChild(juce::ValueTree("track").setProperty("tempo", 120, nullptr), nullptr);
    }
    SearchParameters search;
    // "ki" is found in the title Deep KIck and the artist Kiki, not in Snare; samples come before
    // tracks in the results.
    search.searchText = "ki";
    const auto results = library->searchAudio(search);
    ASSERT_EQ(results.getNumChildren(), 2);
    EXPECT_EQ(results.getChild(0)["title"].toString(), "Deep KIck");
    EXPECT_EQ(results.getChild(1)["artist"].toString(), "Kiki");
    EXPECT_NE(results.getChild(0), library->samples.getChild(0)); // copies
    EXPECT_EQ(library->searchResults.getNumChildren(), 2);

    // Numbers are searched as text: 12 is part of the tempo 120.
    search.searchText = "12";
    EXPECT_EQ(library->searchAudio(search).getNumChildren(), 1);
    // With the local search switched off the result is an invalid tree, not an empty one.
    search.searchLocal = false;
    EXPECT_FALSE(library->searchAudio(search).isValid());

    search.searchText = "kick";
    library->searchOnline(search);
    settle();
    EXPECT_EQ(service.count("audioclip/search_audio/"), 1);
    EXPECT_EQ(library->getLastSearchParams().searchText, "kick");
}

TEST_F(LibraryPacks, PresetListsAreNamedAfterThePlugInAndTheSamplePlayersAreTheSamples)
{
    EXPECT_EQ(library->getPresetsListFor(LibraryManager::samplePlayerName), library->samples);
    // A different spelling from the constant gets an ordinary list of its own below presets, with
    // the name as its node type.
    auto list = library->getPresetsListFor("sample player");
    EXPECT_EQ(list.getType().toString(), "sample player");
    EXPECT_EQ(list.getParent(), library->presets);
    EXPECT_FALSE(library->getPresetsListFor({}).isValid());

    list.appendChild(juce::ValueTree("preset").setProperty("id", 4, nullptr).setProperty("name", "Warm", nullptr),
                     nullptr);
    EXPECT_EQ(library->getPreset("sample player", 4), list.getChild(0));
    EXPECT_EQ(library->getPreset("sample player", "Warm"), list.getChild(0));
    EXPECT_FALSE(library->getPreset("sample player", 5).isValid());
}

TEST_F(LibraryPacks, PackFoldersAndPresetFilesOfBothPresetFoldersAreListedOnceInNaturalOrder)
{
    const auto make = [](const juce::File& root, const juce::String& relative) {
        ASSERT_TRUE(root.getChildFile("Vantorel/" + relative).create());
    };
    for (const auto* relative : { "Pack 10/Lead.fx", "Pack 10/Bass.fx", "Pack 10/notes.txt", "Pack 2/Keys.fx" })
        make(factoryPresetDir(), relative);
    // Lead.fx is in both folders and must be listed once; Pad.fxb and notes.txt must not pass for
    // presets.
    for (const auto* relative : { "Pack 10/Lead.fx", "Pack 10/Pad.fx", "Pack 10/Pad.fxb", "Vol. 3/Arp.fx" })
        make(presetDir(), relative);
    make(presetDir(), "Loose.fx"); // a file beside the packs is no pack

    // Natural order puts 2 before 10, where plain text order would start with Pack 10. The dot in
    // Vol. 3 is part of the folder's name and is not cut off as an extension.
    EXPECT_EQ(library->listPresetPacks("Vantorel"), juce::StringArray({ "Pack 2", "Pack 10", "Vol. 3" }));
    EXPECT_EQ(library->listPresetsInPack("Vantorel", "Pack 10"), juce::StringArray({ "Bass", "Lead", "Pad" }));
    EXPECT_EQ(library->listPresetsInPack("Vantorel", "Vol. 3"), juce::StringArray({ "Arp" }));

    EXPECT_TRUE(library->listPresetPacks("Unknown Plug").isEmpty());
    EXPECT_TRUE(library->listPresetPacks({}).isEmpty());
    EXPECT_EQ(library->listPresetsInPack("Vantorel", {}), juce::StringArray({ "Loose" })); // outside any pack
    EXPECT_TRUE(library->listPresetsInPack({}, "Pack 10").isEmpty());
}

TEST(LibraryPacksWhileLoading, ALookUpByNameWaitsForTheReaderAndFindsTheStoredPack)
{
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    juce::ValueTree packs("Packs");
    packs.getOrCreateChildWithName("Vantorel", nullptr)
        .appendChild(juce::ValueTree("pack").setProperty("id", 3, nullptr).setProperty("name", "My Pack", nullptr),
                     nullptr);
    libraryDir().createDirectory();
    juce::MemoryOutputStream out;
    packs.writeToStream(out);
    ASSERT_TRUE(libraryDir().getChildFile("Packs").replaceWithData(out.getData(), out.getDataSize()));

    std::atomic<bool> held { false };
    const auto previous = LibraryReader::setFileHook([&held](const juce::String& name) {
        if (name == "Packs")
        {
            held = true;
            // Keeps the reader at Packs long enough for the look-up below to start before the pack
            // is loaded.
            juce::Thread::sleep(300);
        }
    });
    LibraryManager library;
    while (! held)
        juce::Thread::sleep(1);

    // Has to wait for the reader: a look-up answered at once would find nothing stored and return
    // a record without id 3.
    const auto node = library.getPackMeta("Vantorel", "my_pack");
    LibraryReader::setFileHook(previous);
    EXPECT_TRUE(library.loaded);
    EXPECT_EQ(static_cast<int>(node["id"]), 3);
    EXPECT_EQ(library.packs.getChildWithName("Vantorel").getNumChildren(), 1);
    // Time for a wrongly queued request to reach the service, so that the count of 0 means
    // something.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(service.count("presets/get_pack/"), 0); // a pack with an id is not asked for by name
    library.api.shutDown();
}
