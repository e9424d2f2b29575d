/*
 * Tests how zip archives in the application folder are unpacked at start. Names are first checked
 * alone through isAllowedEntry, then whole archives go through unpack, run or the constructor of
 * MySharedData, and the files left on disk are compared with those from before. An entry with an
 * unwanted name may be passed over while the rest is written, but some archives are refused as a
 * whole and renamed. TemporaryMakerFolders comes first in each test that touches the disk, before
 * the folder functions are called.
 */
#include "framework/shared/MySharedData.h"
#include "framework/shared/StartupInstallers.h"
#include "online/TestArchive.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
// One file for an archive: the path exactly as it is stored, and the content as text.
struct ZipEntrySpec
{
    juce::String storedName, text;
};

// Writes an archive with the given entries, as an archiver would.
void writeArchive(const juce::File& archive, const std::vector<ZipEntrySpec>& entries)
{
    // The ASSERT macros need a void function, and a failure in one ends this helper but not the
    // test that called it.
    juce::ZipFile::Builder builder;
    // The builder owns the stream, and the stream keeps its own copy of the text because of the
    // last argument. Level 0 stores the bytes uncompressed.
    for (const auto& e : entries)
        builder.addEntry(new juce::MemoryInputStream(e.text.toRawUTF8(), e.text.getNumBytesAsUTF8(), true), 0,
                         e.storedName, juce::Time::getCurrentTime());

    // FileOutputStream appends to an existing file, so an old archive has to go first.
    archive.deleteFile();
    juce::FileOutputStream out(archive);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
}

// Searches subfolders too, but counts files alone, so a new empty folder doesn't change the
// result.
int countFilesBelow(const juce::File& folder) { return folder.findChildFiles(juce::File::findFiles, true).size(); }
} // namespace

TEST(StartupInstallers, EntryNamesOutsideTheContentFoldersAreRefused)
{
    // An allowed name starts with a content folder in its exact case and has something after it:
    // "Presets/Folder/" passes, "Presets/" doesn't. Backslashes, control characters and empty, "."
    // or ".." parts are refused wherever they stand, so "Presets/a/../../Settings/user" fails
    // although it begins well.
    const struct
    {
        const char* name;
        bool allowed;
    } cases[] = {
        { "Presets/Vantorel/User/Mine.fx", true },
        { "Downloads/API/Media/clip.wav", true },
        { "SampleBanks/Bank/kick.wav", true },
        { "Presets/My Pack, v2/#1.fx", true },
        { "Presets/Folder/", true },
        { "user", false },
        { "plugins.xml", false },
        { "Settings/user", false },
        { "Settings/Vantorel.settings", false },
        { "Presets", false },
        { "Presets/", false },
        { "../Presets/x.fx", false },
        { "Presets/../Settings/user", false },
        { "Presets/a/../../Settings/user", false },
        { "Presets\\..\\Settings\\user", false },
        { "Presets/./x.fx", false },
        { "Presets//x.fx", false },
        { "/etc/passwd", false },
        { "/Presets/x.fx", false },
        { "~/Presets/x.fx", false },
        { "C:/Presets/x.fx", false },
        { "Presets/evil\x01name.fx", false },
        { "presets/lower-case.fx", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartupInstallers::isAllowedEntry(c.name), c.allowed) << c.name;
}

TEST(StartupInstallers, OnlyContentEntriesAreWrittenAndNeverOverTheSettings)
{
    TemporaryMakerFolders folders;
    const auto maker = appDir();
    settingsDir().createDirectory();
    const auto userFile = settingsDir().getChildFile("user");
    ASSERT_TRUE(userFile.replaceWithText("original user"));

    const auto archive = maker.getChildFile("Installer.zip");
    // Two entries belong to content folders. The other three aim at the settings or at the top of
    // the application folder.
    writeArchive(archive, { { "Presets/Vantorel/Pack/Good.fx", "good" },
                            { "user", "replaced" },
                            { "Settings/user", "replaced" },
                            { "plugins.xml", "replaced" },
                            { "SampleBanks/Bank/kick.wav", "kick" } });

    // Refused names don't make the result a failure: the entries before and after them are still
    // written.
    EXPECT_TRUE(StartupInstallers::unpack(archive, maker).wasOk());
    EXPECT_EQ(maker.getChildFile("Presets/Vantorel/Pack/Good.fx").loadFileAsString(), "good");
    EXPECT_EQ(maker.getChildFile("SampleBanks/Bank/kick.wav").loadFileAsString(), "kick");
    EXPECT_EQ(userFile.loadFileAsString(), "original user");
    EXPECT_FALSE(maker.getChildFile("user").exists());
    EXPECT_FALSE(maker.getChildFile("plugins.xml").exists());
    EXPECT_TRUE(archive.existsAsFile()); // kept for the next start
}

TEST(StartupInstallers, AHostileArchiveWritesNothingChangesNothingAndIsSetAsideForGood)
{
    TemporaryMakerFolders folders;
    const auto maker = appDir();
    const auto outside = folders.getRoot().getChildFile("outside.txt");
    const auto secret = folders.getRoot().getChildFile("secret.txt");
    ASSERT_TRUE(secret.replaceWithText("secret"));
    // What is there already: a preset an archive replaces first, and a folder it then tries to write over.
    const auto existing = maker.getChildFile("Presets/Vantorel/Pack/Existing.fx");
    // The expected texts further down depend on these two files being there before the first
    // archive arrives.
    ASSERT_TRUE(existing.getParentDirectory().createDirectory());
    ASSERT_TRUE(existing.replaceWithText("existing preset"));
    ASSERT_TRUE(maker.getChildFile("Presets/Vantorel/Pack/Folder/kept.fx").create());

    struct Case
    {
        const char* what;
        TestArchive::Entry entry;
    };
    // Each entry is the last of its archive, so the trouble shows up after two ordinary entries.
    // The large one holds 64 << 20, that is 67108864, characters but declares 10 bytes.
    const Case cases[] = {
        { "climbs out", { "../outside.txt", "escaped" } },
        { "climbs out from a content folder", { "Presets/../../outside.txt", "escaped" } },
        { "absolute", { outside.getFullPathName(), "absolute" } },
        { "symbolic link", { "Presets/Vantorel/Pack/Link.fx", secret.getFullPathName(), false, -1, true } },
        { "64 MiB declaring 10 bytes",
          { "Presets/Vantorel/Pack/Bomb.fx", juce::String::repeatedString("a", 64 << 20), true, 10 } },
        { "replaces, then writes over a folder", { "Presets/Vantorel/Pack/Folder", "not a folder" } },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestArchive archive;
        // The first entry would overwrite a preset and the second would add one. Neither change
        // may be left once the third entry has been refused.
        archive.add("Presets/Vantorel/Pack/Existing.fx", "replaced").add("Presets/Vantorel/Pack/New.fx", "new");
        archive.entries.push_back(c.entry);
        const auto data = archive.build();
        // A new number for each case, Hostile1.zip to Hostile6.zip, keeps the renamed archives of
        // earlier cases from clashing with this one.
        const auto file = maker.getChildFile("Hostile" + juce::String(++n) + ".zip");
        ASSERT_TRUE(file.replaceWithData(data.getData(), data.getSize()));
        // Taken with the archive already in place. It counts once before and once after under its
        // new name, so equal totals mean that no other file was added or lost.
        const auto before = countFilesBelow(maker);

        StartupInstallers::run();

        EXPECT_EQ(existing.loadFileAsString(), "existing preset");
        EXPECT_TRUE(maker.getChildFile("Presets/Vantorel/Pack/Folder/kept.fx").existsAsFile());
        EXPECT_FALSE(maker.getChildFile("Presets/Vantorel/Pack/New.fx").exists());
        EXPECT_FALSE(maker.getChildFile("Presets/Vantorel/Pack/Bomb.fx").exists());
        EXPECT_FALSE(outside.exists());
        EXPECT_EQ(secret.loadFileAsString(), "secret");
        // Set aside under a name no later start takes up; nothing else was added.
        EXPECT_FALSE(file.exists());
        EXPECT_TRUE(file.getSiblingFile(file.getFileName() + StartupInstallers::failedSuffix).existsAsFile());
        EXPECT_EQ(countFilesBelow(maker), before);
    }
    // The pattern doesn't match names ending in the failed suffix, so this shows that no archive
    // is waiting for the next start.
    EXPECT_EQ(maker.findChildFiles(juce::File::findFiles, false, "*.zip").size(), 0);
}

TEST(StartupInstallers, DamagedArchiveIsSetAsideAndTheStartGoesOn)
{
    TemporaryMakerFolders folders;
    appDir().createDirectory();
    const auto broken = appDir().getChildFile("Broken.zip");
    // Begins with the signature of a zip entry, but there is no directory of entries behind it.
    ASSERT_TRUE(broken.replaceWithText("PK\x03\x04 not really an archive"));
    {
        // Constructing the shared data is the start: the installers run inside it, and a bad
        // archive must not stop it from being built.
        MySharedData shared("VantorelTests");
    }
    EXPECT_FALSE(broken.exists());
    EXPECT_TRUE(appDir().getChildFile("Broken.zip.failed").existsAsFile());

    // A second archive refused under the same name keeps the first one's remains.
    ASSERT_TRUE(broken.replaceWithText("PK again"));
    EXPECT_TRUE(StartupInstallers::unpack(broken, appDir()).failed());
    // Both the remains of the first archive and the second archive have to be found, so neither
    // has overwritten the other.
    EXPECT_EQ(appDir().findChildFiles(juce::File::findFiles, false, "Broken*").size(), 2);
}

TEST(StartupInstallers, EveryStartUnpacksArchivesAndEmptiesUpdatesButKeepsItsFolders)
{
    TemporaryMakerFolders folders;
    const auto maker = appDir();
    // The output stream in writeArchive doesn't create missing folders.
    maker.createDirectory();
    writeArchive(maker.getChildFile("Pack.zip"), { { "Presets/Vantorel/Pack/One.fx", "one" } });
    ASSERT_TRUE(updateDir().getChildFile("Kept").createDirectory());
    ASSERT_TRUE(updateDir().getChildFile("Vantorel-9.38.pkg").replaceWithText("update"));
    ASSERT_TRUE(updateDir().getChildFile("Kept/inner.txt").replaceWithText("inner"));

    const auto preset = maker.getChildFile("Presets/Vantorel/Pack/One.fx");
    {
        MySharedData shared("VantorelTests");
        // Checked while the object is alive: the archive is already unpacked when the constructor
        // returns.
        EXPECT_EQ(preset.loadFileAsString(), "one");
    }
    EXPECT_TRUE(maker.getChildFile("Pack.zip").existsAsFile());
    // Files directly in the update folder are deleted. A subfolder stays, together with what is in
    // it.
    EXPECT_FALSE(updateDir().getChildFile("Vantorel-9.38.pkg").exists());
    EXPECT_EQ(updateDir().getChildFile("Kept/inner.txt").loadFileAsString(), "inner");

    // With the preset gone, the second start has to bring it back from the archive that the first
    // one left in place.
    ASSERT_TRUE(preset.deleteFile());
    {
        MySharedData shared("VantorelTests");
    }
    EXPECT_EQ(preset.loadFileAsString(), "one");
    // The one file left is Kept/inner.txt.
    EXPECT_EQ(countFilesBelow(updateDir()), 1);
}
