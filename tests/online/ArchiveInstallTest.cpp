// Preset archives downloaded through the library's client: installed into the maker folder whole, or,
// when any entry is hostile or damaged, not at all.
#include "online/ArchiveInstaller.h"
#include "online/LibraryManager.h"
#include "online/TestArchive.h"

#include "framework/util/Folders.h"
#include "support/CapturedMessageWindows.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
// An archive as a real archiver writes it (deflated entries).
juce::MemoryBlock zipOf(const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of each stream, and the stream keeps its own copy of the text
    // (the `true`), so nothing depends on the strings once the entry is added. The 9 asks for the
    // strongest compression.
    for (const auto& [name, text] : entries)
        builder.addEntry(new juce::MemoryInputStream(text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, name,
                         juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

juce::StringArray listing(const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& f :
         root.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        paths.add(f.getRelativePathFrom(root) + (f.isDirectory() ? "/" : " " + juce::String(f.getSize())));
    paths.sort(false);
    return paths;
}
} // namespace

// Runs a real LibraryManager against a local web service and temporary folders, with message
// windows captured as text. Tests start a download and pump the message loop until its outcome
// shows, as a message or as an answer in the client's responses.
class ArchiveInstall : public ::testing::Test
{
protected:
    ArchiveInstall()
    {
        // The library finishes loading while messages are dispatched, so the loop has to be pumped
        // here and not merely waited on.
        pumpMessagesUntil([this] { return library->loaded.load(); });
        downloadDirectory().getChildFile("files").createDirectory();
    }
    // The client is stopped in the destructor's body, while the service, the messages and the
    // folders it works with still exist.
    ~ArchiveInstall() override { library->api.shutDown(); }

    // Takes the name as it lands on disk, which has a space where the address had "_".
    juce::File downloaded(const juce::String& name) const
    {
        return downloadDirectory().getChildFile("files").getChildFile(name);
    }

    // Fetches the archive through the library's client; true once the dispatch has shown its message.
    bool fetch(const juce::String& name, const juce::MemoryBlock& data)
    {
        // Counted before the request, so a message left by an earlier fetch can't pass for this
        // one's.
        const auto shown = messages.getMessages().size();
        service.setReply("files/" + name, LoopbackWebService::Reply::bytes(data, "application/zip"));
        library->downloadFile(service.endpoint("files/" + name));
        return pumpMessagesUntil([&] { return messages.getMessages().size() > shown; }, 10000);
    }

    // Looks for a response whose address is a local file. A zip that was installed leaves none,
    // while Upper.ZIP, which is only downloaded, leaves one, so this tells when such a download
    // has arrived.
    bool hasFileAnswer() const
    {
        for (const auto& answer : library->api.getResponses())
            if (answer.url.toString(false).startsWith("file"))
                return true;
        return false;
    }

    // Members are built in this order and destroyed in reverse: the folders must be in place
    // before the library is created and must outlast it.
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    CapturedMessageWindows messages;
    std::unique_ptr<LibraryManager> library = std::make_unique<LibraryManager>();
};

TEST_F(ArchiveInstall, ADownloadedZipIsInstalledOnceThenDeletedAndAnUpperCaseOneIsLeftAlone)
{
    // The download writes a space for "_", as it does for every file it fetches.
    ASSERT_TRUE(fetch("New_Pack.zip", zipOf({ { "Presets/Deck/P/A.fx", "preset a" },
                                              { "user", "replaced" },
                                              { "Settings/x", "replaced" },
                                              { "Library/Packs", "replaced" } })));

    EXPECT_EQ(messages.getMessages(), juce::StringArray { "New Presets Installed" });
    EXPECT_EQ(appDir().getChildFile("Presets/Deck/P/A.fx").loadFileAsString(), "preset a");
    // Outside the content folders: skipped, as at start-up.
    EXPECT_FALSE(appDir().getChildFile("user").exists());
    EXPECT_FALSE(appDir().getChildFile("Settings/x").exists());
    EXPECT_FALSE(libraryDir().getChildFile("Packs").exists());
    EXPECT_FALSE(downloaded("New Pack.zip").exists());
    EXPECT_FALSE(hasFileAnswer());

    // No message window follows this download, so fetch would run into its timeout; the test waits
    // for the file answer instead.
    service.setReply("files/Upper.ZIP", LoopbackWebService::Reply::bytes(zipOf({ { "Presets/Deck/P/B.fx", "b" } })));
    library->downloadFile(service.endpoint("files/Upper.ZIP"));
    ASSERT_TRUE(pumpMessagesUntil([this] { return hasFileAnswer(); }));
    // The checks below expect nothing to happen, so a late install gets another 100 ms to show
    // itself first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(downloaded("Upper.ZIP").existsAsFile());
    EXPECT_FALSE(appDir().getChildFile("Presets/Deck/P/B.fx").exists());
    EXPECT_EQ(messages.getMessages().size(), 1);
}

TEST_F(ArchiveInstall, AHostileOrDamagedEntryRefusesTheWholeArchiveAndWritesNothing)
{
    // A random name makes sure the file isn't there already, so finding it later can only mean
    // that an entry was written outside the folder.
    const auto outsideName = "vantorel-archive-escape-" + juce::String::toHexString(juce::Random().nextInt64());
    const auto absolute = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(outsideName);

    // Each case is one bad entry, with the label that a failure prints.
    struct Case
    {
        const char* what;
        TestArchive::Entry entry;
    };
    // The fourth field is the size the entry declares. Huge.fx claims 3 << 30 = 3221225472 bytes
    // but holds four, and Bomb.fx claims 10 but unpacks to 100000, so both a false claim and a
    // true excess have to be caught.
    const Case cases[] = {
        { "climbs out", { "../x", "escaped" } },
        { "absolute", { absolute.getFullPathName(), "escaped" } },
        { "drive letter", { "C:\\x", "escaped" } },
        { "symbolic link", { "Presets/Deck/P/Link.fx", "/etc/passwd", false, -1, true } },
        { "3 GiB declared", { "Presets/Deck/P/Huge.fx", "tiny", false, juce::int64(3) << 30 } },
        { "inflates past its size", { "Presets/Deck/P/Bomb.fx", juce::String::repeatedString("a", 100000), true, 10 } },
        // Placed after the preset it replaces: the preset must come back.
        { "replaces, then writes over a folder", { "Presets/Deck/P/Folder", "not a folder" } },
    };

    const auto existing = appDir().getChildFile("Presets/Deck/P/Existing.fx");
    // This folder exists beforehand so that the last case, a file entry of the same name, fails on
    // writing, after Existing.fx has had its turn.
    ASSERT_TRUE(appDir().getChildFile("Presets/Deck/P/Folder").createDirectory());
    ASSERT_TRUE(existing.replaceWithText("the user's own preset"));

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestArchive archive;
        archive.add("Presets/Deck/P/Existing.fx", "replaced").add("Presets/Deck/P/Good.fx", "good");
        // The bad entry goes last, behind two good ones. An installer that simply wrote as it read
        // would already have replaced Existing.fx and created Good.fx by the time it refused.
        archive.entries.push_back(c.entry);
        const auto name = "Hostile" + juce::String(++n) + ".zip";
        // Taken from the root of all the maker folders, so a leftover archive or a half-made
        // folder would show up as well as an installed preset.
        const auto before = listing(folders.getRoot());

        ASSERT_TRUE(fetch(name, archive.build()));
        EXPECT_EQ(messages.getMessages().strings.getLast(), "Install Failed");
        EXPECT_FALSE(downloaded(name).exists());
        EXPECT_EQ(listing(folders.getRoot()), before);
        // The listing compares names and sizes only, so the preset's text is checked separately.
        EXPECT_EQ(existing.loadFileAsString(), "the user's own preset");
        EXPECT_FALSE(absolute.exists());
    }
}

TEST_F(ArchiveInstall, ANewsArchiveFromAnywhereButTheServiceIsNeverFetched)
{
    // A second server on this machine: reachable, but not the service.
    LoopbackWebService elsewhere(LoopbackWebService::Options::leavingTheServiceAddress());
    // Both servers offer the same valid archive, so only the address can decide which one is
    // fetched.
    const auto zip = zipOf({ { "Presets/Deck/P/A.fx", "preset a" } });
    elsewhere.setReply("files/News.zip", LoopbackWebService::Reply::bytes(zip, "application/zip"));
    service.setReply("files/News.zip", LoopbackWebService::Reply::bytes(zip, "application/zip"));

    library->downloadFile(elsewhere.endpoint("files/News.zip"));
    library->downloadFile(juce::URL("http://example.invalid/files/News.zip"));
    library->downloadFile(juce::URL("https://elsewhere.invalid/files/News.zip"));
    // The service's own archive still arrives, after anything the others could have done.
    ASSERT_TRUE(fetch("News.zip", zip));

    // This server would have answered, so a count of zero shows that no request was sent, not that
    // one failed.
    EXPECT_EQ(elsewhere.getNumRequests(), 0);
    EXPECT_EQ(messages.getMessages(), juce::StringArray { "New Presets Installed" });
}

TEST(ArchiveInstaller, TooManyEntriesOrTooManyDeclaredBytesRefuseTheArchive)
{
    TemporaryMakerFolders folders;
    const auto target = appDir().getChildFile("target");
    const auto archiveFile = folders.getRoot().getChildFile("a.zip");

    TestArchive many;
    // The `<=` makes maxEntries + 1 entries, one more than allowed, and follows the constant if it
    // changes.
    for (int i = 0; i <= ArchiveInstaller::maxEntries; ++i)
        many.add("Presets/P/" + juce::String(i) + ".fx", "x");
    const auto manyData = many.build();
    ASSERT_TRUE(archiveFile.replaceWithData(manyData.getData(), manyData.getSize()));
    EXPECT_TRUE(ArchiveInstaller::install(archiveFile, target).failed());

    // Each entry alone is within the limit; together they declare more than 2 GiB.
    TestArchive large;
    // 3 << 29 is 1.5 GiB. One such entry stays under 2 GiB and two declare 3 GiB, so only a
    // running total can refuse this archive.
    large.entries.push_back({ "Presets/P/One.fx", "1", false, juce::int64(3) << 29 });
    large.entries.push_back({ "Presets/P/Two.fx", "2", false, juce::int64(3) << 29 });
    const auto data = large.build();
    ASSERT_TRUE(archiveFile.replaceWithData(data.getData(), data.getSize()));
    EXPECT_TRUE(ArchiveInstaller::install(archiveFile, target).failed());

    // Checked after both refusals: neither archive may leave even an empty folder behind.
    EXPECT_EQ(target.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 0);

    // Not an archive at all.
    ASSERT_TRUE(archiveFile.replaceWithText("PK not really"));
    // The text begins with "PK", as a real zip does, so looking at the first two letters would not
    // be enough to refuse it.
    EXPECT_TRUE(ArchiveInstaller::install(archiveFile, target).failed());
}

TEST(ArchiveInstaller, AFolderThatIsALinkOnDiskIsNeverWrittenThrough)
{
    TemporaryMakerFolders folders;
    const auto target = appDir();
    const auto outside = folders.getRoot().getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory());
    ASSERT_TRUE(target.getChildFile("Presets").createDirectory());
    // Creates the link at Presets/Linked, pointing to the outside folder. The entry's own path
    // looks harmless, so only a look at the disk shows where it leads.
    ASSERT_TRUE(outside.createSymbolicLink(target.getChildFile("Presets/Linked"), true));

    // The good entry comes first, so there is something to take back when the second is refused.
    const auto data = TestArchive().add("Presets/Own/Fine.fx", "fine").add("Presets/Linked/x.fx", "through").build();
    const auto archiveFile = folders.getRoot().getChildFile("a.zip");
    ASSERT_TRUE(archiveFile.replaceWithData(data.getData(), data.getSize()));

    EXPECT_TRUE(ArchiveInstaller::install(archiveFile, target).failed());
    EXPECT_EQ(outside.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE(target.getChildFile("Presets/Own").exists()); // nothing of the archive stays
}
