// The audio entries of the library: metadata of local files, the sample players' load menus, store clips
// and the removal of entries.
#include "online/LibraryAudioFixture.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

namespace
{
// A flat picture of one top-level menu item: its text, the ids inside its submenu and whether it
// carries an image.
struct MenuEntry
{
    juce::String name;
    std::vector<int> ids;
    bool hasIcon = false;
};

// The iterator stays on one level, so a second one walks each submenu. An item without a submenu
// keeps an empty id list.
std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuEntry entry { item.text, {}, item.image != nullptr };
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub(*item.subMenu); sub.next();)
                entry.ids.push_back(sub.getItem().itemID);
        entries.push_back(entry);
    }
    return entries;
}

juce::ValueTree entry(const char* type, const juce::String& artist, const juce::String& title)
{
    return juce::ValueTree(type).setProperty("artist", artist, nullptr).setProperty("title", title, nullptr);
}
} // namespace

class LibraryAudio : public LibraryAudioFixture
{};

TEST_F(LibraryAudio, MenusHaveOneSubmenuPerRunOfOneArtistInSortedOrder)
{
    EXPECT_EQ(library->getSamplesMenu().getNumItems(), 0);

    // Appended out of order on purpose: the ids asserted below follow the sorted menu, not the
    // order of insertion.
    for (const auto& [artist, title] : { std::pair { "B", "Clap" }, { "A", "Loop 10" }, { "A", "Loop 2" } })
        library->samples.appendChild(entry("Sample", artist, title), nullptr);
    auto samples = entriesOf(library->getSamplesMenu());
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].name, "A");
    // Sample ids count up from 100000 across all submenus: Loop 2 gets 100000, Loop 10 gets 100001
    // and B's Clap 100002. Numbers in titles sort by value, or Loop 10 would come first.
    EXPECT_EQ(samples[0].ids, std::vector<int>({ 100000, 100001 }));
    EXPECT_EQ(samples[1].name, "B");
    EXPECT_EQ(samples[1].ids, std::vector<int>({ 100002 }));
    // getAssetNumber takes the id less 100000, so the menu and this lookup must share one order.
    // With three samples the last valid number is 2.
    EXPECT_EQ(library->getAssetNumber(100001 - 100000)["title"].toString(), "Loop 10");
    EXPECT_FALSE(library->getAssetNumber(3).isValid());

    // Names that sort as equal but differ in case are runs of their own.
    library->samples.removeAllChildren(nullptr);
    // The artists sort as equal, so the titles decide: a (dj), b (DJ), c (dj). The name changes at
    // each step, which makes three runs; grouping by distinct name would give two.
    for (const auto& [artist, title] : { std::pair { "dj", "c" }, { "DJ", "b" }, { "dj", "a" } })
        library->samples.appendChild(entry("Sample", artist, title), nullptr);
    EXPECT_EQ(entriesOf(library->getSamplesMenu()).size(), 3u);

    library->tracks.appendChild(entry("Track", "Zed", "Song"), nullptr);
    library->tracks.appendChild(entry("Track", "Amy", "Tune"), nullptr);
    const auto tracks = entriesOf(library->getTracksMenu());
    ASSERT_EQ(tracks.size(), 2u);
    // Track ids start at 1, also in sorted order, so Amy gets 1 although Zed was added first.
    EXPECT_EQ(tracks[0].name, "Amy");
    EXPECT_EQ(tracks[0].ids, std::vector<int>({ 1 }));
    EXPECT_EQ(tracks[1].ids, std::vector<int>({ 2 }));
}

TEST_F(LibraryAudio, MenusDrawTheIconsTheViewsInstall)
{
    library->samples.appendChild(entry("Sample", "A", "Kick"), nullptr);
    std::vector<LibraryManager::MenuIcon> asked;
    // Setting a maker returns the one before it. That one is put back below, before `asked` goes
    // out of scope, because the lambda holds a reference to it.
    const auto previous = LibraryManager::setMenuIconMaker([&asked](LibraryManager::MenuIcon icon) {
        asked.push_back(icon);
        return std::make_unique<juce::DrawablePath>();
    });
    EXPECT_TRUE(entriesOf(library->getSamplesMenu())[0].hasIcon);
    library->tracks.appendChild(entry("Track", "A", "Song"), nullptr);
    library->getTracksMenu();
    LibraryManager::setMenuIconMaker(previous);
    // One artist in each menu means one icon request each: the samples menu asks for the triangle,
    // the tracks menu for the list.
    EXPECT_EQ(asked, std::vector<LibraryManager::MenuIcon>(
                         { LibraryManager::MenuIcon::triangle, LibraryManager::MenuIcon::list }));
}

TEST_F(LibraryAudio, TagsReplaceTheFileNamesAndMissingOnesReadUnknownButATracksArtistIsItsFolder)
{
    juce::StringPairArray described;
    // A description is the only tag written, so the file has metadata but no title, artist or
    // album. The title then falls back to the file name, and the other two read "unknown".
    described.set(juce::WavAudioFormat::bwavDescription, "a kick");
    auto kick = writeAudio(folder("Drums").getChildFile("kick.wav"), 1.0, described);
    const auto sample = library->addSample(kick, true);
    EXPECT_EQ(sample["title"].toString(), "kick");
    EXPECT_EQ(sample["artist"].toString(), "unknown");
    EXPECT_EQ(sample["album"].toString(), "unknown");

    auto plain = writeAudio(folder("Drums").getChildFile("snare.wav"), 1.0);
    EXPECT_EQ(library->addSample(plain, true)["artist"].toString(), "Drums"); // no tags: the folder stays
    EXPECT_FALSE(library->addSample(plain, true).hasProperty("album"));

    // The same tags on a track leave the folder as the artist; only the album becomes "unknown".
    auto song = writeAudio(folder("Albums").getChildFile("song.wav"), 1.0, described);
    const auto track = library->addTrack(song, true);
    EXPECT_EQ(track["artist"].toString(), "Albums");
    EXPECT_EQ(track["album"].toString(), "unknown");

    auto missing = folder("Drums").getChildFile("gone.wav");
    EXPECT_FALSE(library->addSample(missing, false).isValid());
    // The file exists but can't be decoded: as a track it is refused, as a sample it is kept
    // without a length.
    auto junk = folder("Drums").getChildFile("junk.wav");
    junk.replaceWithText("not audio");
    EXPECT_FALSE(library->addTrack(junk, false).isValid());
    const auto unreadable = library->addSample(junk, false); // kept, without what only the audio tells
    EXPECT_EQ(unreadable["title"].toString(), "junk");
    EXPECT_FALSE(unreadable.hasProperty("length"));
    // kick, snare and junk: snare was added twice but has one entry, and the missing file left
    // none.
    EXPECT_EQ(library->samples.getNumChildren(), 3);
    EXPECT_EQ(library->tracks.getNumChildren(), 1);
}

TEST_F(LibraryAudio, StoreClipsAreAddedOnceAskedForWhenMissingAndTheirOwnershipRead)
{
    library->addOrUpdateAsset(
        juce::ValueTree("clip").setProperty("id", 12, nullptr).setProperty("title", "A", nullptr));
    // A ValueTree is a handle to a shared node, so comparing it after the second update shows that
    // the same node was updated and not replaced by a new one.
    auto clip = library->getAsset(12);
    library->addOrUpdateAsset(juce::ValueTree("clip").setProperty("id", 12, nullptr).setProperty("owned", 1, nullptr));
    EXPECT_EQ(library->samples.getNumChildren(), 1);
    // The records arrive as "clip", but the library keeps them as "sample".
    EXPECT_EQ(clip.getType().toString(), "sample");
    EXPECT_EQ(library->getAsset(12), clip);
    EXPECT_TRUE(library->isClipOwned(12));
    EXPECT_FALSE(clip.hasProperty("title")); // the record's properties replace the node's

    // The client is busy with another clip's record while 99 is asked for twice: one request waits.
    service.setNextReply("clip/get_audio_info/", LoopbackWebService::Reply::held(5000));
    EXPECT_FALSE(library->getAsset(98).isValid());
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("clip/get_audio_info/") == 1; }));
    EXPECT_FALSE(library->getAsset(99).isValid());
    EXPECT_FALSE(library->getAsset(99).isValid());
    // A negative id is answered without asking the service, which the count of two requests below
    // confirms.
    EXPECT_FALSE(library->getAsset(-1).isValid());
    EXPECT_FALSE(library->isClipOwned(-1));
    service.releaseHeld();
    settle();
    const auto asked = service.getRequests("clip/get_audio_info/");
    // One request for 98 and one for 99, although 99 was asked for twice.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].field("id"), "99");
    EXPECT_FALSE(asked[1].fieldNames().contains("owned"));
}

TEST_F(LibraryAudio, DeletingAStoreClipDeletesOnlyFilesOfTheLibrarysOwnFolders)
{
    const auto elsewhere = writeAudio(folder("Elsewhere").getChildFile("precious.wav"), 0.1);
    const auto previewLink = service.endpoint("media/preview_clip.mp3");
    // The preview has to lie exactly where a download of its link would be stored, since the entry
    // holds only the link and no path to it.
    const auto preview = getLocalFileForDownload(previewLink);
    ASSERT_TRUE(preview.create());
    library->addOrUpdateAsset(juce::ValueTree("sample")
                                  .setProperty("id", 5, nullptr)
                                  .setProperty("path", elsewhere.getFullPathName(), nullptr)
                                  .setProperty("preview_link", previewLink.toString(false), nullptr));
    // The entry's path leads outside the library's folders, so that file stays, while the entry
    // and its preview go.
    library->deleteItem(library->getAsset(5));
    EXPECT_TRUE(elsewhere.existsAsFile());
    EXPECT_FALSE(preview.existsAsFile());
    EXPECT_EQ(library->samples.getNumChildren(), 0);

    // The same kind of entry, but with its file in the downloads folder, which is the library's
    // own, so the file goes too.
    const auto downloaded = writeAudio(downloadDirectory().getChildFile("clip.wav"), 0.1);
    library->addOrUpdateAsset(juce::ValueTree("sample")
                                  .setProperty("id", 6, nullptr)
                                  .setProperty("path", downloaded.getFullPathName(), nullptr));
    library->deleteItem(library->getAsset(6));
    EXPECT_FALSE(downloaded.existsAsFile());

    auto own = writeAudio(folder("Mine").getChildFile("take.wav"), 0.1);
    // The entry is looked up again by its path, so the test also depends on addSample having
    // stored the full path name.
    library->deleteItem(library->addSample(own, false).isValid() ? library->getItemWithPath(own.getFullPathName())
                                                                 : juce::ValueTree());
    EXPECT_FALSE(own.existsAsFile()); // a local entry's file is the user's to delete
    EXPECT_EQ(library->samples.getNumChildren(), 0);
}

TEST_F(LibraryAudio, ClipRecordsAndFileAddressesFindOrMakeTheirEntries)
{
    // A record without a path takes its downloaded preview's file, when there is one.
    const auto link = service.endpoint("media/kick_one.wav");
    const auto preview = writeAudio(getLocalFileForDownload(link), 0.1);
    // Three records but one entry: the first finds the preview on disk, the second has no local
    // file and adds nothing, and the third names the same file by path and gives that entry its
    // title.
    library->addOrUpdateClip(juce::ValueTree("clip").setProperty("preview_link", link.toString(false), nullptr));
    library->addOrUpdateClip(
        juce::ValueTree("clip").setProperty("preview_link", "https://x.invalid/none.wav", nullptr));
    library->addOrUpdateClip(juce::ValueTree("clip")
                                 .setProperty("path", preview.getFullPathName(), nullptr)
                                 .setProperty("title", "Kick One", nullptr));
    ASSERT_EQ(library->samples.getNumChildren(), 1);
    EXPECT_EQ(library->samples.getChild(0)["title"].toString(), "Kick One");
    EXPECT_TRUE(library->existsInLibrary(preview));
    EXPECT_TRUE(library->existsInLibrary(juce::String("Kick One")));

    // A file address of an existing file becomes a track named with plain characters only.
    const auto song = writeAudio(folder("Songs").getChildFile("my song!.wav"), 0.1);
    // The file name holds a space and "!", so the address has to be decoded back to the real path,
    // while the stored filename drops both: "my song!" becomes "mysong".
    const auto address = juce::URL(song).toString(false);
    ASSERT_TRUE(address.startsWith("file:///")) << address;
    const auto track = library->getOrCreateTrackWithPath(address);
    ASSERT_TRUE(track.isValid());
    EXPECT_EQ(track["path"].toString(), song.getFullPathName());
    EXPECT_EQ(track["filename"].toString(), "mysong");
    // Asking again must return the same node, not a second track. A web address or a path with no
    // file behind it gives an invalid tree.
    EXPECT_EQ(library->getOrCreateTrackWithPath(address), track);
    EXPECT_FALSE(library->getOrCreateTrackWithPath("https://x.invalid/song.wav").isValid());
    EXPECT_FALSE(library->getOrCreateTrackWithPath(song.getSiblingFile("gone.wav").getFullPathName()).isValid());
    EXPECT_EQ(library->getArtistList(), juce::StringArray({ "unknown" }));
}
