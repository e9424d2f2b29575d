// How audio reaches a player: previews and their full versions, what it learns of a file, the load menu
// and its items, and store downloads.
#include "sampler/player/SamplerTestKit.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"
#include "support/LoopbackWebService.h"
#include "support/Signals.h"

namespace
{
// Writes a stereo 24-bit sine, as FLAC when the name ends in .flac and as WAV otherwise. The
// ASSERT macros return from this helper only, so a caller carries on after a failure here.
void writeWav(const juce::File& file, double seconds, double rate = 44100.0)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream continues at the end of an existing file, so an old one has to go first or
    // the new audio would be appended to it.
    file.deleteFile();
    juce::AudioBuffer<float> audio(2, (int) (seconds * rate));
    Signals::sine(audio, 1000.0, rate, 0.25f);
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    // The writer finishes the file's header when it is destroyed, so the file is complete only
    // once this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (file.hasFileExtension(".flac"))
        writer.reset(juce::FlacAudioFormat().createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    else
        writer.reset(juce::WavAudioFormat().createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    // A writer that was created owns the stream, so it is let go here to avoid deleting it twice.
    // When creation fails the stream is still ours, which is why the null check comes first.
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

// Goes through a temporary file so that the bytes a service sends are the same as those writeWav
// puts on disk.
juce::MemoryBlock wavBytes(double seconds)
{
    const auto file = juce::File::createTempFile(".wav");
    writeWav(file, seconds);
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    file.deleteFile();
    return data;
}

// A reader of nothing but a length, a rate and the given metadata.
struct MetadataReader : juce::AudioFormatReader
{
    // The base class gets no stream, so the fields are filled in by hand. A length of 441000 at a
    // rate of 44100 stands for ten seconds without any audio behind it.
    MetadataReader(juce::int64 length, double rate, const juce::StringPairArray& values)
        : juce::AudioFormatReader(nullptr, "test")
    {
        lengthInSamples = length;
        sampleRate = rate;
        numChannels = 2;
        bitsPerSample = 32;
        metadataValues = values;
    }
    // Reading always fails: code given this reader has to manage with its fields alone.
    bool readSamples(int* const*, int, int, juce::int64, int) override { return false; }
};

juce::StringPairArray pairs(std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::StringPairArray values;
    for (auto [key, value] : list)
        values.set(key, value);
    return values;
}
} // namespace

struct SamplerLoading : SamplerTest
{
    // Every use expects the load to finish, so the bound only matters when it never does: generous enough for a
    // download, a decode and the metadata thread on a machine running fifteen instrumented tests at once.
    bool loaded(const juce::File& file, int timeoutMs = 30000)
    {
        // Comparing the file keeps an earlier clip that is still in the player from counting as
        // the new one. Waiting for "duration" as well lets a test read the metadata straight
        // afterwards, and pumping meanwhile lets callbacks meant for the message thread run.
        return pumpMessagesUntil(
            [&] {
                return player.hasSamples() && ! player.getClip().isLoading() && player.getClip().getFile() == file
                       && player.getCurrentMetadata().hasProperty("duration");
            },
            timeoutMs);
    }

    juce::File folder() const { return folders.getRoot().getChildFile("audio"); }
};

TEST_F(SamplerLoading, APreviewGivesWayToItsFullVersionBesideItAndIsOtherwiseAPreview)
{
    const auto preview = folder().getChildFile("loop_p.wav");
    // The full version is looked for under the preview's name without "_p", so loop_p.wav leads to
    // loop.wav and loop.flac.
    writeWav(preview, 0.5);
    writeWav(folder().getChildFile("loop.wav"), 0.5);
    writeWav(folder().getChildFile("loop.flac"), 0.5);

    player.loadAudio(preview);
    ASSERT_TRUE(loaded(folder().getChildFile("loop.flac"))) << "the last of .wav, .aif, .aiff, .flac that exists";
    EXPECT_TRUE((bool) player.getCurrentMetadata()["owned"]);
    EXPECT_FALSE(player.loadedAudioIsPreview());
    EXPECT_TRUE(player.isPresetOwned());

    // With both siblings gone the same call keeps the preview itself, and the player no longer
    // counts as owned.
    folder().getChildFile("loop.wav").deleteFile();
    folder().getChildFile("loop.flac").deleteFile();
    player.clear();
    player.loadAudio(preview);
    ASSERT_TRUE(loaded(preview));
    EXPECT_TRUE(player.loadedAudioIsPreview());
    EXPECT_FALSE(player.isPresetOwned());
}

TEST_F(SamplerLoading, AFileWithoutMetadataIsDescribedByItsNameAndItsOwnLength)
{
    // The player runs at twice the file's rate: the length in seconds is still the file's.
    player.getClip().setSampleRate(88200.0f);
    const auto file = folder().getChildFile("My Loop (1).wav");
    writeWav(file, 10.0);
    player.loadAudio(file);
    ASSERT_TRUE(loaded(file));

    const auto meta = player.getCurrentMetadata();
    // The extension, blanks and brackets are dropped from the name: "My Loop (1).wav" gives
    // MyLoop1.
    EXPECT_EQ(meta["filename"].toString(), "MyLoop1");
    EXPECT_EQ(meta["title"].toString(), "MyLoop1");
    EXPECT_EQ(meta["artist"].toString(), "Unknown");
    // A missing property also reads as an empty string, so its presence is checked separately from
    // its value.
    EXPECT_TRUE(meta.hasProperty("album"));
    EXPECT_EQ(meta["album"].toString(), "");
    EXPECT_EQ(meta["path"].toString(), file.getFullPathName());
    // The file holds 441000 samples; dividing by the player's 88200 instead of the file's 44100
    // would give 5.
    EXPECT_DOUBLE_EQ((double) meta["duration"], 10.0);
    EXPECT_DOUBLE_EQ((double) meta["length"], 10.0);
    EXPECT_FALSE(meta.hasProperty("loop_start"));
    EXPECT_EQ(player.getTrackArtist(), "Unknown");
}

TEST(SamplerMetadata, TheFilesKeysNamesAndLoopPointsFollowTheirRules)
{
    const juce::File file("/audio/take.wav");
    struct Case
    {
        const char* what;
        juce::StringPairArray values;
        std::vector<std::pair<const char*, juce::String>> expected;
        // Puts a loop_start of 5 into the tree before the call, to show that a value already there
        // wins over the file's.
        bool loopStartAlreadySet = false;
    };
    // A file with some metadata but no artist gets "unknown" in lower case, unlike the "Unknown"
    // of a file with none. Keys without a rule of their own, such as bwav, are copied under their
    // name with blanks removed.
    const Case cases[] = {
        { "metadata without TPE1",
          pairs({ { "bwav", "x" } }),
          { { "artist", "unknown" }, { "album", "unknown" }, { "title", "take" }, { "bwav", "x" } } },
        { "id3 names",
          pairs({ { "TIT2", "Song" }, { "TPE1", "Band" }, { "TALB", "Record" } }),
          { { "title", "Song" }, { "artist", "Band" }, { "album", "Record" } } },
        { "a key with a blank", pairs({ { "my key", "v1" } }), { { "mykey", "v1" } } },
        { "loop points",
          pairs({ { "Loop0Start", "10" }, { "Loop0End", "20" } }),
          { { "loop_start", "10" }, { "loop_end", "20" } } },
        { "loop points kept", pairs({ { "Loop0Start", "10" } }), { { "loop_start", "5" } }, true },
    };
    for (const auto& c : cases)
    {
        // A new tree for each case, so that no property carries over and hides a missing one.
        juce::ValueTree meta("meta");
        if (c.loopStartAlreadySet)
            meta.setProperty("loop_start", "5", nullptr);
        MetadataReader reader(441000, 44100.0, c.values);
        SamplePlayer::writeFileMetaData(meta, file, reader, 120.0f);
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(meta[key].toString(), value) << c.what << ": " << key;
        EXPECT_DOUBLE_EQ((double) meta["duration"], 10.0) << c.what;
        // The tempo passed in is written under both names, bpm and tempo.
        EXPECT_FLOAT_EQ((float) meta["bpm"], 120.0f) << c.what;
        EXPECT_FLOAT_EQ((float) meta["tempo"], 120.0f) << c.what;
    }
}

//==== The load menu ==================================================================================
namespace
{
struct MenuRow
{
    int id;
    juce::String text;
    bool hasSubMenu, hasIcon;
};

// Separators are left out, so an index counts only the rows a user can read. Without a second
// argument the iterator stays on the top level and does not enter the submenus.
std::vector<MenuRow> rowsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            rows.push_back({ item.itemID, item.text, item.subMenu != nullptr, item.image != nullptr });
    }
    return rows;
}

// Items put into the shared library for one test, taken out again afterwards.
struct LibraryItems
{
    explicit LibraryItems(LibraryManager& l) : library(l) {}
    // The library outlives the test, so items left in it would turn up in later menus and shift
    // the indices that the ids are built from. A ValueTree is a handle to a shared node, so the
    // copies in added still find their parent.
    ~LibraryItems()
    {
        const juce::ScopedLock sl(library.getLock());
        for (auto& item : added)
            item.getParent().removeChild(item, nullptr);
    }
    juce::ValueTree add(juce::ValueTree tree, juce::ValueTree item)
    {
        const juce::ScopedLock sl(library.getLock());
        // Inserted at the front, so the newest item has index 0 and therefore the first id of its
        // range.
        tree.addChild(item, 0, nullptr);
        added.push_back(item);
        return item;
    }
    LibraryManager& library;
    std::vector<juce::ValueTree> added;
};
} // namespace

TEST_F(SamplerLoading, TheLoadMenuListsTheLibraryThenItsThreeRowsWithIcons)
{
    const auto rows = rowsOf(player.getLoadMenu());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].text, "Samples");
    EXPECT_TRUE(rows[0].hasSubMenu);
    EXPECT_EQ(rows[1].text, "Tracks");
    EXPECT_TRUE(rows[1].hasSubMenu);
    const std::pair<int, const char*> expected[] = { { 217, "Load File" },
                                                     { 219, "Scan for Audio" },
                                                     { 220, "Browse Online" } };
    // The offset of 2 skips the Samples and Tracks rows.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rows[i + 2].id, expected[i].first);
        EXPECT_EQ(rows[i + 2].text, expected[i].second);
    }
    for (const auto& row : rows)
        EXPECT_TRUE(row.hasIcon) << row.text;
}

TEST_F(SamplerLoading, MenuIdsLoadLibraryItemsAndOpenTheirWindowsWhileOthersDoNothing)
{
    auto* library = player.getSharedData().getLibrary();
    ASSERT_NE(library, nullptr);
    // The items go in only after the library reports that it has loaded, since the ids below rely
    // on them staying at index 0.
    ASSERT_TRUE(pumpMessagesUntil([library] { return library->loaded.load(); }));
    LibraryItems items(*library);
    const auto sample = folder().getChildFile("sample.wav");
    const auto track = folder().getChildFile("track.wav");
    writeWav(sample, 0.3);
    writeWav(track, 0.4);
    // A sample keeps its file under "path", a track under "audioFile"; the ids below must lead to
    // the right property for each.
    items.add(library->samples, juce::ValueTree("Sample").setProperty("path", sample.getFullPathName(), nullptr));
    items.add(library->tracks, juce::ValueTree("Track").setProperty("audioFile", track.getFullPathName(), nullptr));

    // Values next to the ids in use: 218 and 221 border on the menu's own rows, and 99999 is the
    // last one before the samples begin.
    for (int id : { -3, 0, 218, 221, 225, 99999 })
    {
        player.loadMenuCallback(id);
        // A load might start later from the message loop, so it gets time to show before the
        // check.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_FALSE(player.isLoaded()) << id;
    }

    // Samples count from 100000 and tracks from 200000, so each of these names index 0 of its
    // list.
    player.loadMenuCallback(100000);
    ASSERT_TRUE(loaded(sample));
    player.loadMenuCallback(200000);
    ASSERT_TRUE(loaded(track));

    // The tracks keep clear of the player's own ids: the menu names the track at index 0 200000.
    const auto menu = player.getLoadMenu();
    juce::Array<int> ids;
    // The second argument makes the iterator enter submenus, where the library's items are.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        ids.add(it.getItem().itemID);
    EXPECT_TRUE(ids.contains(200000));
    EXPECT_TRUE(ids.contains(100000));

    int browsers = 0;
    // The opener is static and so shared by all players. The setter returns the previous one,
    // which has to be put back before browsers goes out of scope because the lambda refers to it.
    const auto previousBrowser = SamplePlayer::setOnlineBrowserOpener([&](SamplePlayer& p) {
        EXPECT_EQ(&p, &player);
        ++browsers;
    });
    player.loadMenuCallback(220);
    SamplePlayer::setOnlineBrowserOpener(previousBrowser);
    EXPECT_EQ(browsers, 1);
}

TEST_F(SamplerLoading, TheDialogLoadsTheChosenFileAndACancelLoadsNothing)
{
    // The replaced launcher opens no dialog but keeps the callback, so the test can answer in the
    // user's place.
    std::function<void(const juce::File&)> completion;
    const auto previous = SamplePlayer::setFileChooserLauncher(
        [&](juce::FileChooser&, std::function<void(const juce::File&)> done) { completion = std::move(done); });
    const auto file = folder().getChildFile("chosen.wav");
    writeWav(file, 0.3);

    player.loadMenuCallback(217);
    ASSERT_TRUE(completion != nullptr);
    // An empty File is what a cancelled dialog reports.
    completion(juce::File());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(player.isLoaded());

    // This launches again and replaces completion, so the file goes to the new request and not to
    // the cancelled one.
    player.triggerLoadDialog();
    completion(file);
    EXPECT_TRUE(loaded(file));
    // The launcher writes to the local completion, so it must not stay installed after the test.
    SamplePlayer::setFileChooserLauncher(previous);
}

TEST_F(SamplerLoading, ABufferIsTakenWithoutAFile)
{
    auto audio = steps(1000, { { 0, 0.5f } });
    player.loadAudio(audio);
    // Nothing is pumped or waited for: the samples and the overview's bins are there when
    // loadAudio returns.
    EXPECT_TRUE(player.hasSamples());
    EXPECT_EQ(player.getClip().getFile(), juce::File());
    EXPECT_GT(player.getClip().getNumRmsBins(), 0);
}

//==== Store items and downloads ======================================================================
struct SamplerDownloads : SamplerLoading
{
    // The service is a member of this fixture and is destroyed before the player in the base
    // class, so the player's web client has to stop first.
    void TearDown() override { player.getWebClient().shutDown(); }
    LoopbackWebService service;
};

TEST_F(SamplerDownloads, AnItemWithBothLinksFetchesTheFullVersionOnlyAndLoadsItWhenItArrives)
{
    service.setReply("media/full.wav", LoopbackWebService::Reply::bytes(wavBytes(0.5), "audio/wav"));
    juce::ValueTree item("Sample");
    item.setProperty("download_link", service.endpoint("media/full.wav").toString(false), nullptr);
    item.setProperty("preview_link", service.endpoint("media/full_p.mp3").toString(false), nullptr);
    // No file exists at this path, so the item can only be loaded through its links.
    item.setProperty("path", folder().getChildFile("gone.wav").getFullPathName(), nullptr);

    player.loadAudio(item);
    // The local name follows from the address alone, so the test knows where the download will
    // land before it arrives.
    const auto local = getLocalFileForDownload(service.endpoint("media/full.wav"));
    ASSERT_TRUE(local.isAChildOf(downloadDirectory()));
    ASSERT_TRUE(loaded(local));
    EXPECT_EQ(service.count("media/full.wav"), 1);
    EXPECT_EQ(service.count("media/full_p.mp3"), 0);

    // A copy that is there already loads at once, and nothing is fetched.
    player.clear();
    // Clearing the log makes the zero below speak for the second load only.
    service.clearLog();
    player.loadAudio(item);
    EXPECT_TRUE(loaded(local));
    EXPECT_EQ(service.getNumRequests(), 0);
}

TEST_F(SamplerDownloads, AFinishedPresetDownloadLoadsThePresetAndOtherAnswersAreIgnored)
{
    const auto preset = presetDir().getChildFile("Sample Player/Bank.fx");
    API_Adaptor::Response answer;
    answer.url = juce::URL("file://" + preset.getFullPathName());
    answer.text = preset.getFullPathName();
    player.API_DownloadFinished(answer);
    // Bank.fx is never written here, so the check is on the name requested, which is the file's
    // name without its extension.
    EXPECT_EQ(player.getRequestedPresetName(), "Bank");

    const auto file = folder().getChildFile("arrived.wav");
    writeWav(file, 0.3);
    // The text names a real, loadable file, so only the web address can be the reason that nothing
    // loads.
    answer.url = service.endpoint("media/arrived.wav");
    answer.text = file.getFullPathName();
    player.API_DownloadFinished(answer);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(player.isLoaded()) << "only a file announcement counts";

    answer.url = juce::URL("file://" + file.getFullPathName());
    player.API_DownloadFinished(answer);
    EXPECT_TRUE(loaded(file));
}

TEST_F(SamplerDownloads, AnOwnedPreviewFetchesItsFullVersionWhichTakesItsPlace)
{
    const auto fullAddress = service.endpoint("media/clip.wav");
    // As the service answers: the full version's link goes to an owner only. The look-up by the preview's name
    // that follows its load names the clip alone, so it never fetches the full version however late it comes.
    service.setResponder("clip/get_audio_info/", [fullAddress](const LoopbackWebService::Request& r) {
        // Any request not marked as owned gets the id without a link, which leaves the player
        // nothing to fetch.
        if (r.field("owned") != "1")
            return LoopbackWebService::Reply::json(R"({"id":5})");
        // The raw literal stops just after the link's opening quote; the address and the final
        // quote and brace complete the JSON.
        return LoopbackWebService::Reply::json(R"({"id":5,"download_link":")" + fullAddress.toString(false) + "\"}");
    });
    service.setReply("media/clip.wav", LoopbackWebService::Reply::bytes(wavBytes(0.5), "audio/wav"));
    // No clip.wav lies beside it, otherwise loadAudio would take that one and nothing would be
    // fetched.
    const auto preview = folder().getChildFile("clip_p.wav");
    writeWav(preview, 0.3);

    player.loadAudio(preview);
    ASSERT_TRUE(loaded(preview));
    // The id is what the request for the full version carries, so it has to be set before
    // ownership is.
    player.getAssetMetaData().setProperty("id", 5, nullptr);
    EXPECT_TRUE(player.loadedAudioIsPreview());

    // Becoming the owner is what starts the fetch; there is no second loadAudio call.
    player.setPresetOwned(true);
    const auto full = getLocalFileForDownload(fullAddress);
    ASSERT_TRUE(loaded(full));
    EXPECT_FALSE(player.loadedAudioIsPreview());
    // The full version is asked for as owned (the other asks look the preview up by its name).
    const auto asks = service.getRequests("clip/get_audio_info/");
    EXPECT_TRUE(std::any_of(asks.begin(), asks.end(), [](const LoopbackWebService::Request& r) {
        return r.field("id") == "5" && r.field("owned") == "1";
    }));
}

TEST_F(SamplerDownloads, AStoreAssetNamedInTheMetadataLoadsItsLocalCopyOrFetchesIt)
{
    const auto address = service.endpoint("media/asset.wav");
    const auto local = getLocalFileForDownload(address);
    writeWav(local, 0.3);
    // The tree is a handle to the player's own metadata, so setting properties on it is enough to
    // start the load.
    auto asset = player.getAssetMetaData();
    asset.setProperty("download_link", address.toString(false), nullptr);
    asset.setProperty("id", 9, nullptr);
    ASSERT_TRUE(loaded(local));
    EXPECT_EQ(service.count("media/asset.wav"), 0);

    // Without the local copy the asset is fetched, and the download loads.
    player.clear();
    local.deleteFile();
    service.setReply("media/asset.wav", LoopbackWebService::Reply::bytes(wavBytes(0.4), "audio/wav"));
    // The metadata is asked for again after clear() instead of reusing the handle from above.
    player.getAssetMetaData().setProperty("download_link", address.toString(false), nullptr);
    player.getAssetMetaData().setProperty("id", 9, nullptr);
    EXPECT_TRUE(loaded(local));
    // One request in total, although the link and the id were set in two separate steps.
    EXPECT_EQ(service.count("media/asset.wav"), 1);
}
