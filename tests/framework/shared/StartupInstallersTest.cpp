#include "framework/shared/MySharedData.h"
#include "framework/shared/StartupInstallers.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
struct ZipEntrySpec
{
    juce::String storedName, text;
};

// Writes an archive with the given entries; a symbolic link (to linkTarget) is stored under linkName.
void writeArchive(const juce::File& archive, const std::vector<ZipEntrySpec>& entries,
                  const juce::String& linkName = {}, const juce::File& linkTarget = {})
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry(new juce::MemoryInputStream(e.text.toRawUTF8(), e.text.getNumBytesAsUTF8(), true), 0,
                         e.storedName, juce::Time::getCurrentTime());

    const auto linkFolder = archive.getSiblingFile("links");
    if (linkName.isNotEmpty())
    {
        linkFolder.createDirectory();
        const auto link = linkFolder.getChildFile("link");
        ASSERT_TRUE(linkTarget.createSymbolicLink(link, true));
        builder.addFile(link, 0, linkName);
    }

    archive.deleteFile();
    juce::FileOutputStream out(archive);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
}

int countFilesBelow(const juce::File& folder) { return folder.findChildFiles(juce::File::findFiles, true).size(); }
} // namespace

TEST(StartupInstallers, EntryNamesOutsideTheContentFoldersAreRefused)
{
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

TEST(StartupInstallers, HostileArchiveWritesOnlyItsContentEntries)
{
    TemporaryMakerFolders folders;
    const auto maker = appDir();
    settingsDir().createDirectory();
    const auto userFile = settingsDir().getChildFile("user");
    ASSERT_TRUE(userFile.replaceWithText("original user"));
    const auto outside = folders.getRoot().getChildFile("outside.txt");
    const auto secret = folders.getRoot().getChildFile("secret.txt");
    ASSERT_TRUE(secret.replaceWithText("secret"));

    const auto archive = maker.getChildFile("Installer.zip");
    writeArchive(archive,
                 { { "Presets/Vantorel/Pack/Good.fx", "good" },
                   { "user", "replaced" },
                   { "Settings/user", "replaced" },
                   { "plugins.xml", "replaced" },
                   { "../outside.txt", "escaped" },
                   { "../../../outside.txt", "escaped" },
                   { "Presets/../../outside.txt", "escaped" },
                   { outside.getFullPathName(), "absolute" },
                   { "SampleBanks/Bank/kick.wav", "kick" } },
                 "Presets/Vantorel/Pack/Link.fx", secret);

    EXPECT_EQ(StartupInstallers::unpack(archive, maker), 2);
    EXPECT_EQ(maker.getChildFile("Presets/Vantorel/Pack/Good.fx").loadFileAsString(), "good");
    EXPECT_EQ(maker.getChildFile("SampleBanks/Bank/kick.wav").loadFileAsString(), "kick");
    EXPECT_EQ(userFile.loadFileAsString(), "original user");
    EXPECT_FALSE(maker.getChildFile("user").exists());
    EXPECT_FALSE(maker.getChildFile("plugins.xml").exists());
    EXPECT_FALSE(outside.exists());
    EXPECT_FALSE(maker.getChildFile("Presets/Vantorel/Pack/Link.fx").exists());
    EXPECT_FALSE(maker.getChildFile("Presets/Vantorel/Pack/Link.fx").isSymbolicLink());
    EXPECT_EQ(secret.loadFileAsString(), "secret");
}

TEST(StartupInstallers, DamagedArchiveIsSkippedAndTheStartGoesOn)
{
    TemporaryMakerFolders folders;
    appDir().createDirectory();
    ASSERT_TRUE(appDir().getChildFile("Broken.zip").replaceWithText("PK\x03\x04 not really an archive"));
    EXPECT_EQ(StartupInstallers::unpack(appDir().getChildFile("Broken.zip"), appDir()), 0);
    StartupInstallers::run();
    EXPECT_TRUE(appDir().getChildFile("Broken.zip").existsAsFile());
}

TEST(StartupInstallers, EveryStartUnpacksArchivesAndEmptiesUpdatesButKeepsItsFolders)
{
    TemporaryMakerFolders folders;
    const auto maker = appDir();
    maker.createDirectory();
    writeArchive(maker.getChildFile("Pack.zip"), { { "Presets/Vantorel/Pack/One.fx", "one" } });
    ASSERT_TRUE(updateDir().getChildFile("Kept").createDirectory());
    ASSERT_TRUE(updateDir().getChildFile("Vantorel-9.38.pkg").replaceWithText("update"));
    ASSERT_TRUE(updateDir().getChildFile("Kept/inner.txt").replaceWithText("inner"));

    const auto preset = maker.getChildFile("Presets/Vantorel/Pack/One.fx");
    {
        MySharedData shared("VantorelTests");
        EXPECT_EQ(preset.loadFileAsString(), "one");
    }
    EXPECT_TRUE(maker.getChildFile("Pack.zip").existsAsFile());
    EXPECT_FALSE(updateDir().getChildFile("Vantorel-9.38.pkg").exists());
    EXPECT_EQ(updateDir().getChildFile("Kept/inner.txt").loadFileAsString(), "inner");

    ASSERT_TRUE(preset.deleteFile());
    {
        MySharedData shared("VantorelTests");
    }
    EXPECT_EQ(preset.loadFileAsString(), "one");
    EXPECT_EQ(countFilesBelow(updateDir()), 1);
}
