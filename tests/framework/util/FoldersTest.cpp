#include <gtest/gtest.h>

#include "framework/util/Folders.h"
#include "support/TemporaryMakerFolders.h"

TEST(Folders, DefaultsLieBelowJuceApplicationDataLocations)
{
    const auto user = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    const auto machine = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
    const auto defaults = MakerFolders::getDefaultRoots();

    EXPECT_EQ(defaults.userApplicationData, user);
    EXPECT_EQ(defaults.machineApplicationData, machine);
}

TEST(Folders, LayoutBelowTheTwoMakerFolders)
{
    const TemporaryMakerFolders folders;
    const auto user = folders.getUserMakerFolder();
    const auto machine = folders.getMachineMakerFolder();

    EXPECT_EQ(appDir(), user);
    EXPECT_EQ(sysAppDir(), machine);
    EXPECT_TRUE(appDir().getFullPathName().endsWith("Application Support/Quorvel Software"));

    const std::vector<std::pair<juce::File, juce::String>> expected {
        { factoryPresetDir(), machine.getFullPathName() + "/Presets" },
        { factoryDownloadsDir(), machine.getFullPathName() + "/Downloads" },
        { factorySampleBanksDir(), machine.getFullPathName() + "/SampleBanks" },
        { downloadDirectory(), user.getFullPathName() + "/Downloads" },
        { mediaDirectory(), user.getFullPathName() + "/Downloads/API/Media" },
        { settingsDir(), user.getFullPathName() + "/Settings" },
        { layoutsDir(), user.getFullPathName() + "/Layouts" },
        { mapsDir(), user.getFullPathName() + "/Midi Maps" },
        { midiProfilesDir(), user.getFullPathName() + "/MidiProfiles" },
        { testsDir(), user.getFullPathName() + "/Tests" },
        { updateDir(), user.getFullPathName() + "/Updates" },
        { libraryDir(), user.getFullPathName() + "/Library" },
        { presetDir(), user.getFullPathName() + "/Presets" },
        { sampleBanksDir(), user.getFullPathName() + "/SampleBanks" },
    };

    for (const auto& [folder, path] : expected)
        EXPECT_EQ(folder.getFullPathName(), path);

    // Asking for a folder never creates it.
    EXPECT_FALSE(user.exists());
    EXPECT_FALSE(machine.exists());
}

TEST(Folders, TemporaryFoldersRestoreAndCleanUpWhenGone)
{
    const auto before = appDir();
    juce::File root;

    {
        const TemporaryMakerFolders outer;
        {
            const TemporaryMakerFolders inner;
            root = inner.getRoot();
            EXPECT_TRUE(root.isDirectory());
            EXPECT_TRUE(appDir().isAChildOf(root));
            EXPECT_TRUE(sysAppDir().isAChildOf(root));
        }
        EXPECT_FALSE(root.exists());
        EXPECT_EQ(appDir(), outer.getUserMakerFolder());
    }

    EXPECT_EQ(appDir(), before);
}
